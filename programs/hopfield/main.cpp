// hopfield: learn patterns of one's own into a Hopfield memory and run it. Reads the command line,
// the pattern file and the start; learns; runs; writes the whole report at once. Every fault is one
// line on standard error with nothing on standard output, and an exit status from options.h.
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "cells.h"
#include "experiments.h"
#include "network.h"
#include "options.h"
#include "report.h"
#include "terminal.h"

namespace {

struct Failure {
    int status;
    std::string message;
};

struct Loaded {
    hopfield::PatternFile file;
    std::optional<hopfield::Memory> memory;
};

// The bytes of a file, or of standard input for "-".
std::optional<std::string> ReadAll(const std::string& path, std::string& error)
{
    std::string bytes;
    if (path == "-") {
        if (ReadStandardInput(bytes)) return bytes;
        error = "cannot read standard input";
        return std::nullopt;
    }
    if (ReadFile(path, bytes, error)) return bytes;
    return std::nullopt;
}

std::optional<hopfield::PatternFile> ReadPatternFile(const std::string& path, Failure& failure)
{
    std::string error;
    const std::optional<std::string> text = ReadAll(path, error);
    if (text) {
        const std::string source = path == "-" ? "<stdin>" : path;
        if (auto file = hopfield::ReadPatterns(*text, source, error)) return file;
    }
    failure = {kStatusInput, error};
    return std::nullopt;
}

// Learns the patterns of a file already read.
std::optional<Loaded> Learn(const Command& command, hopfield::PatternFile file, Failure& failure)
{
    Loaded loaded;
    loaded.file = std::move(file);
    const std::size_t n = loaded.file.rows * loaded.file.columns;
    const std::string fault = hopfield::CheckSettings(command.settings, loaded.file.patterns.size(), n);
    if (!fault.empty()) {
        failure = {kStatusUsage, fault};
        return std::nullopt;
    }
    const double bytes = hopfield::BytesNeeded(command.settings, loaded.file.patterns.size(), n);
    if (bytes > MemoryLimit()) {
        failure = {kStatusTooLarge, "a " + std::string(hopfield::Name(command.settings.rule)) + " memory of " +
                                        std::to_string(n) + " neurons needs " + std::to_string(std::llround(bytes / 1048576.0)) +
                                        " MiB, more than this machine can give"};
        return std::nullopt;
    }
    loaded.memory.emplace(loaded.file.patterns, n, command.settings);
    return loaded;
}

std::optional<Loaded> Learn(const Command& command, Failure& failure)
{
    auto file = ReadPatternFile(command.patterns, failure);
    if (!file) return std::nullopt;
    return Learn(command, std::move(*file), failure);
}

// The start state and the words that say what it is.
std::optional<hopfield::State> Start(const Command& command, const Loaded& loaded, hopfield::Generator& generator,
                                     std::string& said, Failure& failure)
{
    const hopfield::PatternFile& file = loaded.file;
    hopfield::State start;
    const auto named = std::find(file.names.begin(), file.names.end(), command.start);
    if (command.start != "-" && named != file.names.end()) {
        start = file.patterns[static_cast<std::size_t>(named - file.names.begin())];
        said = "the stored pattern " + command.start;
    } else {
        if (command.start == "-" && command.patterns == "-") {
            failure = {kStatusUsage, "--patterns - takes standard input, so --start needs a file or a stored pattern's name"};
            return std::nullopt;
        }
        std::string error;
        const std::optional<std::string> text = ReadAll(command.start, error);
        if (!text) {
            std::string names;
            for (const std::string& name : file.names) names += (names.empty() ? "" : ", ") + name;
            failure = {kStatusInput, command.start.find_first_of("./\\") == std::string::npos
                                         ? "--start: no stored pattern or file named " + command.start + " (the patterns: " + names + ")"
                                         : error};
            return std::nullopt;
        }
        const std::string source = command.start == "-" ? "<stdin>" : command.start;
        const auto read = hopfield::ReadPatterns(*text, source, error);
        if (!read) {
            failure = {kStatusInput, error};
            return std::nullopt;
        }
        if (read->rows != file.rows || read->columns > file.columns) {
            failure = {kStatusInput, source + ": the start is " + std::to_string(read->rows) + " x " +
                                         std::to_string(read->columns) + ", but the memory's patterns are " +
                                         std::to_string(file.rows) + " x " + std::to_string(file.columns)};
            return std::nullopt;
        }
        // A start drawn narrower than the memory is padded with off cells, as a pattern file's rows are.
        start.assign(file.rows * file.columns, -1);
        for (std::size_t r = 0; r < read->rows; ++r)
            for (std::size_t c = 0; c < read->columns; ++c) start[r * file.columns + c] = read->patterns[0][r * read->columns + c];
        said = command.start == "-" ? "a pattern from standard input" : "the pattern in " + command.start;
    }
    start = hopfield::InValues(start, command.settings.values);
    if (command.flips > start.size()) {
        failure = {kStatusInput, "--flip " + std::to_string(command.flips) + " is more than the memory's " +
                                     std::to_string(start.size()) + " cells"};
        return std::nullopt;
    }
    if (command.flips > 0) {
        const hopfield::Cell off = command.settings.values == hopfield::Values::binary ? 0 : -1;
        for (std::uint32_t i : generator.Choose(command.flips, start.size())) start[i] = start[i] > 0 ? off : 1;
        said += " with " + std::to_string(command.flips) + (command.flips == 1 ? " cell" : " cells") + " flipped (seed " +
                std::to_string(command.settings.seed) + ")";
    }
    return start;
}

std::optional<std::string> RunRecall(const Command& command, Failure& failure)
{
    const auto loaded = Learn(command, failure);
    if (!loaded) return std::nullopt;
    hopfield::Generator generator(command.settings.seed);
    std::string said;
    const auto start = Start(command, *loaded, generator, said, failure);
    if (!start) return std::nullopt;
    const hopfield::Run run = hopfield::Recall(*loaded->memory, *start, generator);
    return command.format == Format::json ? RecallJson(*loaded->memory, loaded->file, run)
                                          : RecallText(*loaded->memory, loaded->file, run, said);
}

std::optional<std::string> RunMap(const Command& command, Failure& failure)
{
    if (command.settings.update == hopfield::Update::random) {
        failure = {kStatusUsage, "map runs deterministic updates only: --update sync or async, not random"};
        return std::nullopt;
    }
    auto file = ReadPatternFile(command.patterns, failure);
    if (!file) return std::nullopt;
    const std::size_t n = file->rows * file->columns;
    if (n > hopfield::kMapMaxNeurons) {
        failure = {kStatusInput, "map runs from all 2^N states of at most " + std::to_string(hopfield::kMapMaxNeurons) +
                                     " neurons; this memory has " + std::to_string(n)};
        return std::nullopt;
    }
    const auto loaded = Learn(command, std::move(*file), failure);
    if (!loaded) return std::nullopt;
    const std::vector<hopfield::MapEnd> ends = hopfield::MapStates(*loaded->memory);
    return command.format == Format::json ? MapJson(*loaded->memory, loaded->file, ends)
                                          : MapText(*loaded->memory, loaded->file, ends);
}

std::optional<std::string> RunCapacity(const Command& command, Failure& failure)
{
    const hopfield::CapacityOptions& options = command.capacity;
    const std::string fault = hopfield::CheckSettings(command.settings, options.to, options.neurons);
    if (!fault.empty()) {
        failure = {kStatusUsage, fault};
        return std::nullopt;
    }
    if (hopfield::BytesNeeded(command.settings, options.to, options.neurons) > MemoryLimit()) {
        failure = {kStatusTooLarge, "memories of " + std::to_string(options.neurons) + " neurons and " +
                                        std::to_string(options.to) + " patterns need more memory than this machine can give"};
        return std::nullopt;
    }
    Progress progress;
    std::vector<hopfield::CapacityRow> rows;
    for (std::size_t count = options.from; count <= options.to; count += options.step) {
        progress.Show("capacity: " + std::to_string(count) + " patterns (" + std::to_string(rows.size()) + " of " +
                      std::to_string((options.to - options.from) / options.step + 1) + " counts done)");
        rows.push_back(hopfield::CapacityPoint(options, command.settings, count));
    }
    progress.Clear();
    switch (command.format) {
    case Format::json: return CapacityJson(options, command.settings, rows);
    case Format::csv: return CapacityCsv(rows);
    case Format::text: break;
    }
    return CapacityHeading(options, command.settings) + CapacityText(options, rows);
}

std::optional<std::string> RunWeights(const Command& command, Failure& failure)
{
    const auto loaded = Learn(command, failure);
    if (!loaded) return std::nullopt;
    if (!loaded->memory->HasWeights()) {
        failure = {kStatusUsage, std::string("the ") + hopfield::Name(command.settings.rule) +
                                     " rule has no weight matrix: it works on the patterns themselves"};
        return std::nullopt;
    }
    return command.format == Format::json ? WeightsJson(*loaded->memory) : WeightsText(*loaded->memory);
}

int Fail(int status, const std::string& message)
{
    std::fputs(("hopfield: " + message + "\n").c_str(), stderr);
    return status;
}

int Main(int argc, char** argv)
{
    const Parsed parsed = ParseCommandLine(argc, argv);
    if (parsed.status >= 0) {
        WriteAll(parsed.output);
        return parsed.error.empty() ? parsed.status : Fail(parsed.status, parsed.error);
    }
    const Command& command = parsed.command;
    Failure failure{0, {}};
    std::optional<std::string> report;
    switch (command.task) {
    case Task::recall: report = RunRecall(command, failure); break;
    case Task::map: report = RunMap(command, failure); break;
    case Task::capacity: report = RunCapacity(command, failure); break;
    case Task::weights: report = RunWeights(command, failure); break;
    }
    if (!report) return Fail(failure.status, failure.message);
    return WriteAll(*report) ? 0 : Fail(kStatusInput, "cannot write standard output");
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(kStatusTooLarge, "not enough memory for this memory");
    } catch (const std::exception& e) {
        return Fail(kStatusInput, e.what());
    }
}
