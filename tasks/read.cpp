// Reading patterns: files (.cells or Netpbm images) and standard input, in the order given, or
// values that a program hands over.
#include <algorithm>
#include <string_view>

#include "internal.h"
#include "io/netpbm.h"
#include "numbers.h"
#include "platform.h"

namespace {

// A file's name without its folder and extension: what its unnamed images are called.
std::string Stem(const std::string& path)
{
    // This word becomes part of a pattern's name, so it has no angle brackets, unlike the <stdin>
    // of the messages.
    if (path == "-") return "stdin";
    // Both kinds of slash end a folder, so a path written with backslashes is cut as well.
    std::string stem = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    const std::size_t dot = stem.rfind('.');
    // Only the last extension goes: a.b.pgm becomes a.b. A dot in first place is kept, since
    // cutting there would leave an empty name.
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    return stem;
}

}  // namespace

std::string CheckValues(std::span<const double> values, const std::string& what)
{
    // The test is a negated range rather than two outside comparisons because a NaN fails every
    // comparison: this way it is refused too. The first bad value is reported, counted from 0.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!(values[i] >= -1.0 && values[i] <= 1.0))
            return what + ": value " + std::to_string(i) + " is " + numbers::General(values[i]) +
                   ", not a number from -1 to 1";
    return {};
}

std::optional<std::string> ReadAll(const std::string& path, std::string& error)
{
    std::string bytes;
    // ReadFile writes its own reason into error, while ReadStandardInput has no way to give one,
    // so the message for it is made here.
    if (path == "-" ? !ReadStandardInput(bytes) : !ReadFile(path, bytes, error)) {
        if (path == "-") error = "cannot read standard input";
        return std::nullopt;
    }
    // The readers stop at kMostFileBytes + 1 bytes, and that one extra byte is what shows a file
    // is too large. A file of exactly kMostFileBytes passes.
    if (bytes.size() > kMostFileBytes) {
        error = TooLargeForPatterns(path == "-" ? std::string("<stdin>") : path);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ReadOne(const std::string& path, std::string& error)
{
    // The prompt has to come before the read, which waits for input.
    if (path == "-") PromptForInput("type the patterns ('.' off, 'O' on), a blank line between two");
    return ReadAll(path, error);
}

// Both formats end in the same shape: file.patterns holds signs and values holds reals, with the
// same index for the same pattern. InOrder and ReadPatternFiles rely on the two staying parallel.
std::optional<Loaded> ReadPatternBytes(const std::string& bytes, const std::string& path, std::string& error)
{
    const std::string source = path == "-" ? "<stdin>" : path;
    Loaded loaded;
    // An editor may put a byte-order mark before a plain image's P1 or P2, as before a .cells file.
    std::string_view text = bytes;
    // The mark is dropped only when an image follows it. Any other text goes to ReadPatterns with
    // its mark still there, since that call is given bytes and not text.
    if (text.starts_with("\xEF\xBB\xBF") && hopfield::IsNetpbm(text.substr(3))) text.remove_prefix(3);
    if (hopfield::IsNetpbm(text)) {
        auto images = hopfield::ReadImages(text, source, Stem(path), error);
        if (!images) return std::nullopt;
        loaded.file.rows = images->rows;
        loaded.file.columns = images->columns;
        loaded.file.names = std::move(images->names);
        for (const hopfield::Reals& image : images->images) {
            hopfield::State signs(image.size());
            // Only values above 0 become 1, so a middle grey of exactly 0 counts as off: 0.2, 0
            // and -0.6 give 1, -1 and -1. The reals themselves are kept in values.
            for (std::size_t i = 0; i < image.size(); ++i) signs[i] = image[i] > 0.0 ? 1 : -1;
            loaded.file.patterns.push_back(std::move(signs));
        }
        // Moved only after the loop above has read the images for their signs.
        loaded.values = std::move(images->images);
        return loaded;
    }
    auto file = hopfield::ReadPatterns(bytes, source, error);
    if (!file) return std::nullopt;
    loaded.file = std::move(*file);
    // A .cells file has no grey levels, so its reals are just the signs as numbers.
    for (const hopfield::State& pattern : loaded.file.patterns) loaded.values.emplace_back(pattern.begin(), pattern.end());
    return loaded;
}

std::optional<Loaded> ReadPatternFile(const std::string& path, Failure& failure)
{
    std::string error;
    const std::optional<std::string> bytes = ReadOne(path, error);
    if (bytes)
        if (auto loaded = ReadPatternBytes(*bytes, path, error)) return loaded;
    // Reached when either the read or the parse fails; the one that failed has left its reason in
    // error.
    failure = {kStatusInput, error};
    return std::nullopt;
}

// The order also selects: patterns it does not name are left out. On failure loaded is unchanged,
// because the new set is built apart and put in place only at the end.
bool InOrder(const std::vector<std::string>& order, Loaded& loaded, Failure& failure)
{
    const hopfield::PatternFile& file = loaded.file;
    std::vector<std::size_t> picked;
    for (const std::string& name : order) {
        const auto named = std::find(file.names.begin(), file.names.end(), name);
        if (named == file.names.end()) {
            std::string names;
            // At most 12 names are listed, to keep the message short; the ending with dots shows
            // that there are more.
            for (std::size_t mu = 0; mu < file.names.size() && mu < 12; ++mu) names += (mu ? ", " : "") + file.names[mu];
            failure = {kStatusInput, "--order: no pattern is named " + name + " (the patterns: " + names +
                                         (file.names.size() > 12 ? ", ...)" : ")")};
            return false;
        }
        const std::size_t mu = static_cast<std::size_t>(named - file.names.begin());
        // Places are compared rather than names, and picked keeps them in the order asked for,
        // which the copying below follows.
        if (std::find(picked.begin(), picked.end(), mu) != picked.end()) {
            failure = {kStatusInput, "--order: " + name + " is named twice; a cycle plays each pattern once"};
            return false;
        }
        picked.push_back(mu);
    }
    Loaded ordered;
    ordered.file.rows = file.rows;
    ordered.file.columns = file.columns;
    ordered.file.on = file.on;
    ordered.file.off = file.off;
    for (std::size_t mu : picked) {
        ordered.file.names.push_back(file.names[mu]);
        ordered.file.patterns.push_back(file.patterns[mu]);
        ordered.values.push_back(loaded.values[mu]);
    }
    // file refers into loaded, so everything needed from it must be copied before this assignment
    // replaces it.
    loaded = std::move(ordered);
    return true;
}

namespace {

// Standard input can be read once: a second - would read nothing.
bool StandardInputOnce(const Command& command, Failure& failure)
{
    if (std::count(command.patterns.begin(), command.patterns.end(), "-") <= 1) return true;
    failure = {kStatusUsage, "--patterns - takes standard input, which can be given once"};
    return false;
}

}  // namespace

// Returns one entry for each path, in the order of command.patterns, which is how ReadPatternFiles
// looks them up when handed the result. The first file that cannot be read ends it, and the bytes
// read before are dropped.
std::optional<std::vector<std::string>> ReadBytesOfFiles(const Command& command, Failure& failure)
{
    if (!StandardInputOnce(command, failure)) return std::nullopt;
    std::vector<std::string> read;
    for (const std::string& path : command.patterns) {
        std::string error;
        std::optional<std::string> bytes = ReadOne(path, error);
        if (!bytes) {
            failure = {kStatusInput, error};
            return std::nullopt;
        }
        read.push_back(std::move(*bytes));
    }
    return read;
}

// With read null the files are opened here; otherwise their bytes come from read and nothing is
// opened, so standard input is not consumed a second time.
std::optional<Loaded> ReadPatternFiles(const Command& command, Failure& failure, const std::vector<std::string>* read)
{
    if (!StandardInputOnce(command, failure)) return std::nullopt;
    std::optional<Loaded> all;
    std::vector<std::size_t> from;  // the file of each name, by its place in command.patterns
    for (std::size_t k = 0; k < command.patterns.size(); ++k) {
        const std::string& path = command.patterns[k];
        std::optional<Loaded> one;
        if (read == nullptr) {
            one = ReadPatternFile(path, failure);
        } else {
            std::string error;
            // at() throws if read holds fewer entries than the command has paths.
            one = ReadPatternBytes(read->at(k), path, error);
            if (!one) failure = {kStatusInput, error};
        }
        if (!one) return std::nullopt;
        // The first file is taken whole and sets the size that the later ones must match.
        if (!all) {
            all = std::move(one);
            from.assign(all->file.names.size(), 0);
            continue;
        }
        hopfield::PatternFile& file = all->file;
        // Rows and columns are compared apart, since 2 x 8 and 4 x 4 have the same number of cells
        // but not the same shape.
        if (one->file.rows != file.rows || one->file.columns != file.columns) {
            failure = {kStatusInput, (path == "-" ? std::string("<stdin>") : path) + ": its patterns are " +
                                         std::to_string(one->file.rows) + " x " + std::to_string(one->file.columns) +
                                         ", but those of " + command.patterns.front() + " are " + std::to_string(file.rows) +
                                         " x " + std::to_string(file.columns) + " (every pattern needs the same size)"};
            return std::nullopt;
        }
        // A name twice would leave the second pattern one that --start can never name (a file
        // given twice does it to every name).
        for (const std::string& name : one->file.names)
            if (const auto used = std::find(file.names.begin(), file.names.end(), name); used != file.names.end()) {
                // The place of the name leads through from to its file. After files of 3 and 2
                // patterns from is 0, 0, 0, 1, 1, so a clash with the name at place 4 blames the
                // second file.
                const std::string& before = command.patterns[from[static_cast<std::size_t>(used - file.names.begin())]];
                failure = {kStatusInput, (path == "-" ? std::string("<stdin>") : path) + ": the name " + name +
                                             " is already a pattern's of " + (before == "-" ? std::string("<stdin>") : before)};
                return std::nullopt;
            }
        // from grows by as many entries as names does in the next line; if the two fell out of
        // step, the message above would blame the wrong file.
        from.insert(from.end(), one->file.names.size(), k);
        file.names.insert(file.names.end(), one->file.names.begin(), one->file.names.end());
        file.patterns.insert(file.patterns.end(), one->file.patterns.begin(), one->file.patterns.end());
        all->values.insert(all->values.end(), one->values.begin(), one->values.end());
    }
    // Done after the last file so that the order can mix patterns of several files. With no paths
    // at all the result is empty and failure is not written.
    if (all && !command.order.empty() && !InOrder(command.order, *all, failure)) return std::nullopt;
    return all;
}

std::optional<Loaded> GivenPatterns(std::span<const double> values, std::vector<std::string> names,
                                    std::size_t rows, std::size_t columns, Failure& failure)
{
    const std::size_t n = rows * columns;
    std::string fault;
    // n == 0 is tested first because the remainder by 0 is undefined. For 2 x 3 patterns 12 values
    // make two, and 13 are refused.
    if (n == 0 || values.size() % n != 0 || values.empty())
        fault = "the patterns' " + std::to_string(values.size()) + " values are no whole number of " + std::to_string(rows) +
                " x " + std::to_string(columns) + " patterns";
    const std::size_t count = n == 0 ? 0 : values.size() / n;
    if (fault.empty() && names.size() != count)
        fault = numbers::Counted(names.size(), "name") + " for " + numbers::Counted(count, "pattern");
    // The loop's condition ends it at the first fault, so a later pattern cannot overwrite the
    // message. A name is compared only with those before it, which makes the second use the one
    // reported.
    for (std::size_t mu = 0; fault.empty() && mu < count; ++mu) {
        if (names[mu].empty()) fault = "pattern " + std::to_string(mu) + " has an empty name";
        else if (const std::string bad = hopfield::NameFault(names[mu]); !bad.empty())
            fault = "pattern " + std::to_string(mu) + ": the name " + bad;
        else if (const auto first = std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(mu), names[mu]);
                 first != names.begin() + static_cast<std::ptrdiff_t>(mu))
            fault = "pattern " + std::to_string(mu) + ": the name " + names[mu] + " is already used by pattern " +
                    std::to_string(first - names.begin());
        else fault = CheckValues(values.subspan(mu * n, n), "pattern " + names[mu]);
    }
    if (!fault.empty()) {
        failure = {kStatusInput, fault};
        return std::nullopt;
    }
    Loaded loaded;
    loaded.file.rows = rows;
    loaded.file.columns = columns;
    // names is moved from only here, after the checks that quote it; from this point count gives
    // the number of patterns.
    loaded.file.names = std::move(names);
    for (std::size_t mu = 0; mu < count; ++mu) {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(mu * n);
        loaded.values.emplace_back(first, first + static_cast<std::ptrdiff_t>(n));
        hopfield::State signs(n);
        // The same threshold as for images: a value of exactly 0 becomes -1.
        for (std::size_t i = 0; i < n; ++i) signs[i] = values[mu * n + i] > 0.0 ? 1 : -1;
        loaded.file.patterns.push_back(std::move(signs));
    }
    return loaded;
}
