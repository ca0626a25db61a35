// A run's start: a stored pattern, a mixture of them, a file or values, with cells flipped and
// hidden as the command says.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "numbers.h"
#include "platform.h"

namespace {

// A start written as a mixture of stored patterns, such as A+B+C or A-B+C: the sign of their
// signed sum, 0 counting as off (cells of images summed as their grays). Nothing where the text is
// not two or more stored names joined by + and -.
std::optional<hopfield::Reals> MixtureOf(const std::string& text, const Loaded& loaded)
{
    // The text as stored names, each after + or - (the first may go without): read from the end,
    // so that a name that holds + or - itself (tri-1, an image's) is taken whole. term[at] is the
    // name that the reading from at takes (its longest that leaves a reading of the rest), or none.
    const std::vector<std::string>& names = loaded.file.names;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> term(text.size() + 1, kNone);
    const auto reads = [&](std::size_t at) { return at == text.size() || (term[at] != kNone && (text[at] == '+' || text[at] == '-')); };
    for (std::size_t at = text.size(); at-- > 0;) {
        const std::size_t from = text[at] == '+' || text[at] == '-' ? at + 1 : at;
        if (from == at && at != 0) continue;  // only the first term goes without a sign
        for (std::size_t k = 0; k < names.size(); ++k)
            if (text.compare(from, names[k].size(), names[k]) == 0 && reads(from + names[k].size()) &&
                (term[at] == kNone || names[k].size() > names[term[at]].size()))
                term[at] = k;
    }
    hopfield::Reals sum(loaded.file.rows * loaded.file.columns, 0.0);
    std::size_t terms = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (term[at] == kNone) return std::nullopt;
        const double sign = text[at] == '-' ? -1.0 : 1.0;
        const hopfield::Reals& values = loaded.values[term[at]];
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += sign * values[i];
        ++terms;
        at += (text[at] == '+' || text[at] == '-' ? 1 : 0) + names[term[at]].size();
    }
    if (terms < 2) return std::nullopt;
    for (double& v : sum) v = v > 0.0 ? 1.0 : -1.0;
    return sum;
}

// The start's values as read, named or given, and the words that say what it is.
std::optional<hopfield::Reals> StartValues(const Command& command, const Loaded& loaded, std::string& said, Failure& failure)
{
    const hopfield::PatternFile& file = loaded.file;
    if (!command.start_values.empty()) {
        const std::size_t n = file.rows * file.columns;
        std::string fault = CheckValues(command.start_values, "the start");
        if (fault.empty() && command.start_values.size() != n)
            fault = "the start has " + numbers::Counted(command.start_values.size(), "value") + ", but the memory has " +
                    numbers::Counted(n, "neuron");
        if (!fault.empty()) {
            failure = {kStatusInput, fault};
            return std::nullopt;
        }
        said = "a pattern given as values";
        return command.start_values;
    }
    const auto named = std::find(file.names.begin(), file.names.end(), command.start);
    if (command.start != "-" && named != file.names.end()) {
        said = "the stored pattern " + command.start;
        return loaded.values[static_cast<std::size_t>(named - file.names.begin())];
    }
    if (auto mixture = MixtureOf(command.start, loaded)) {
        said = "the mixture sign(" + command.start + ")";
        return mixture;
    }
    if (command.start == "-" && std::find(command.patterns.begin(), command.patterns.end(), "-") != command.patterns.end()) {
        failure = {kStatusUsage, "--patterns - takes standard input, so --start needs a file or a stored pattern's name"};
        return std::nullopt;
    }
    std::string error;
    if (command.start == "-")
        PromptForInput("type the start, " + std::to_string(file.rows) + " rows of " + std::to_string(file.columns) +
                       " cells ('.' off, 'O' on)");
    const std::optional<std::string> bytes = ReadAll(command.start, error);
    if (!bytes) {
        std::string names;
        for (const std::string& name : file.names) names += (names.empty() ? "" : ", ") + name;
        failure = {kStatusInput, command.start.find_first_of("./\\") == std::string::npos
                                     ? "--start: no stored pattern or file named " + command.start + " (the patterns: " + names + ")"
                                     : error};
        return std::nullopt;
    }
    const std::string source = command.start == "-" ? "<stdin>" : command.start;
    const auto read = ReadPatternBytes(*bytes, command.start, error);
    if (!read) {
        failure = {kStatusInput, error};
        return std::nullopt;
    }
    // Short rows are padded as in a pattern file, but a start narrower than the memory is one
    // drawn for another memory.
    if (read->file.rows != file.rows || read->file.columns != file.columns) {
        failure = {kStatusInput, source + ": the start is " + std::to_string(read->file.rows) + " x " +
                                     std::to_string(read->file.columns) + ", but the memory's patterns are " +
                                     std::to_string(file.rows) + " x " + std::to_string(file.columns)};
        return std::nullopt;
    }
    said = command.start == "-" ? "a pattern from standard input" : "the pattern in " + command.start;
    return read->values[0];
}

// The cells on one side, fraction of the rows or columns, and the words that say which ("its top
// 3 of 7 rows"); none for Side::none.
std::vector<std::size_t> SideCells(Side where, double fraction, std::size_t rows, std::size_t columns, std::string& words)
{
    std::vector<std::size_t> cells;
    if (where == Side::none) return cells;
    const bool across = where == Side::top || where == Side::bottom;
    const std::size_t lines = across ? rows : columns;
    const auto k = static_cast<std::size_t>(std::floor(fraction * static_cast<double>(lines) + 0.5));
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t place = across ? r : c;
            const bool inside = where == Side::top || where == Side::left ? place < k : place >= lines - k;
            if (inside) cells.push_back(r * columns + c);
        }
    const char* side = where == Side::top ? "top" : where == Side::bottom ? "bottom" : where == Side::left ? "left" : "right";
    words = "its " + std::string(side) + " " + std::to_string(k) + " of " + std::to_string(lines) + (across ? " rows" : " columns");
    return cells;
}

// The cells --hide covers, and the words that say so.
std::vector<std::size_t> HiddenCells(const Command& command, std::size_t rows, std::size_t columns, std::string& said)
{
    std::string words;
    std::vector<std::size_t> cells = SideCells(command.hide, command.hide_fraction, rows, columns, words);
    if (command.hide != Side::none) said += ", " + words + " hidden";
    return cells;
}

// --redraw: each cell drawn afresh with probability F, on or off at even odds, after the flips.
template <typename Cells, typename Draw>
void Redraw(const Command& command, Cells& start, hopfield::Generator& generator, std::string& said, const Draw& draw)
{
    if (command.redraw <= 0.0) return;
    std::size_t drawn = 0;
    for (auto& cell : start)
        if (generator.Uniform() < command.redraw) {
            cell = draw(generator.Uniform() < 0.5);
            ++drawn;
        }
    said += ", " + std::to_string(drawn) + (drawn == 1 ? " cell" : " cells") + " drawn afresh (each with probability " +
            numbers::General(command.redraw) + ", seed " + std::to_string(command.settings.seed) + ")";
}

// How many cells of a start of this many are flipped: the count given, or the fraction of them.
std::size_t Flips(const Command& command, std::size_t cells)
{
    if (command.flip_fraction < 0.0) return command.flips;
    return static_cast<std::size_t>(std::round(command.flip_fraction * static_cast<double>(cells)));
}

bool CheckFlips(const Command& command, std::size_t cells, Failure& failure)
{
    if (Flips(command, cells) <= cells) return true;
    failure = {kStatusInput, "--flip " + std::to_string(command.flips) + " is more than the memory's " + numbers::Counted(cells, "cell")};
    return false;
}

std::string FlipWords(const Command& command, std::size_t cells)
{
    const std::size_t flips = Flips(command, cells);
    return " with " + std::to_string(flips) + (flips == 1 ? " cell" : " cells") + " flipped (seed " +
           std::to_string(command.settings.seed) + ")";
}

}  // namespace

std::optional<hopfield::State> Start(const Command& command, const Loaded& loaded, hopfield::Generator& generator,
                                     std::string& said, Failure& failure)
{
    const auto values = StartValues(command, loaded, said, failure);
    if (!values) return std::nullopt;
    hopfield::State start(values->size());
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = (*values)[i] > 0.0 ? 1 : -1;
    start = hopfield::InValues(start, command.settings.values);
    if (!CheckFlips(command, start.size(), failure)) return std::nullopt;
    const hopfield::Cell off = hopfield::OffValue(command.settings.values);
    if (const std::size_t flips = Flips(command, start.size()); flips > 0) {
        for (std::uint32_t i : generator.Choose(flips, start.size())) start[i] = start[i] > 0 ? off : 1;
        said += FlipWords(command, start.size());
    }
    Redraw(command, start, generator, said, [&](bool on) { return on ? hopfield::Cell{1} : off; });
    for (std::size_t i : HiddenCells(command, loaded.file.rows, loaded.file.columns, said)) start[i] = off;
    return start;
}

std::optional<hopfield::Reals> ModernStart(const Command& command, const Loaded& loaded, std::string& said, Failure& failure)
{
    auto start = StartValues(command, loaded, said, failure);
    if (!start) return std::nullopt;
    if (!CheckFlips(command, start->size(), failure)) return std::nullopt;
    hopfield::Generator generator(command.settings.seed);
    if (const std::size_t flips = Flips(command, start->size()); flips > 0) {
        for (std::uint32_t i : generator.Choose(flips, start->size())) (*start)[i] = -(*start)[i];
        said += FlipWords(command, start->size());
    }
    Redraw(command, *start, generator, said, [](bool on) { return on ? 1.0 : -1.0; });
    for (std::size_t i : HiddenCells(command, loaded.file.rows, loaded.file.columns, said)) (*start)[i] = 0.0;
    return start;
}

bool FlipValues(const Command& command, std::vector<double>& values, Failure& failure)
{
    if (!CheckFlips(command, values.size(), failure)) return false;
    hopfield::Generator generator(command.settings.seed);
    for (std::uint32_t i : generator.Choose(Flips(command, values.size()), values.size())) values[i] = -values[i];
    return true;
}

std::optional<std::vector<std::uint8_t>> Clamped(const Command& command, const Loaded& loaded, std::string& said, Failure& failure)
{
    const std::size_t rows = loaded.file.rows, columns = loaded.file.columns, n = rows * columns;
    std::vector<std::uint8_t> held;
    std::string words;
    if (!command.clamp_cells.empty()) {
        if (command.clamp_cells.size() != n) {
            failure = {kStatusInput, "clamp: " + numbers::Counted(command.clamp_cells.size(), "value") + ", but the memory has " +
                                         numbers::Counted(n, "neuron")};
            return std::nullopt;
        }
        held = command.clamp_cells;
    } else if (command.clamp != Side::none) {
        held.assign(n, 0);
        for (std::size_t i : SideCells(command.clamp, command.clamp_fraction, rows, columns, words)) held[i] = 1;
    } else if (!command.clamp_file.empty()) {
        std::string error;
        const std::optional<std::string> bytes = ReadAll(command.clamp_file, error);
        const auto read = bytes ? ReadPatternBytes(*bytes, command.clamp_file, error) : std::nullopt;
        if (!read) {
            failure = {kStatusInput, "--clamp: " + error};
            return std::nullopt;
        }
        if (read->file.rows != rows || read->file.columns != columns) {
            failure = {kStatusInput, command.clamp_file + ": the cells to clamp are " + std::to_string(read->file.rows) + " x " +
                                         std::to_string(read->file.columns) + ", but the memory's patterns are " + std::to_string(rows) +
                                         " x " + std::to_string(columns)};
            return std::nullopt;
        }
        held.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) held[i] = read->values[0][i] > 0.0;
    } else {
        return held;
    }
    const std::size_t count = static_cast<std::size_t>(std::count(held.begin(), held.end(), std::uint8_t{1}));
    if (count == n) {
        failure = {kStatusUsage, "--clamp holds every one of the memory's " + numbers::Counted(n, "cell") + ": nothing is left to recall"};
        return std::nullopt;
    }
    said += ", " + (words.empty() ? numbers::Counted(count, "cell") : words) + " held";
    return held;
}
