// The capacity experiment: a row for each pattern count, trials memories of random patterns
// learned and probed from noisy starts; a row whole, or in parts of its trials.
#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "experiment.h"
#include "internal.h"
#include "numbers.h"
#include "platform.h"
#include "records.h"

// The pattern counts of a capacity run: those given one by one, else FROM:TO:STEP.
std::vector<std::size_t> CapacityCounts(const Command& command)
{
    if (!command.counts.empty()) return command.counts;
    const hopfield::CapacityOptions& options = command.capacity;
    std::vector<std::size_t> counts;
    // A STEP that passes TO ends the counts there: count + step is never formed past TO, where it
    // could wrap around to a small count.
    for (std::size_t count = options.from;; count += options.step) {
        counts.push_back(count);
        // With 2:10:3 the counts are 2, 5 and 8: at 8 the 2 left to TO are fewer than STEP. The
        // difference is unsigned, so FROM must not be above TO, as SetCountRange makes sure.
        if (options.to - count < options.step) break;
    }
    return counts;
}

// True when the run can start; else failure says why, be it options that do not fit or too large a
// memory. With memory false the last test is skipped and the others still hold.
bool CheckCapacity(const Command& command, Failure& failure, bool memory)
{
    const hopfield::CapacityOptions& options = command.capacity;
    // The top of the range, even where STEP passes over it: 1:10:4 ends at 9, but the settings are
    // checked for 10.
    const std::size_t largest = command.counts.empty() ? options.to : *std::max_element(command.counts.begin(), command.counts.end());
    const std::vector<std::size_t> counts = CapacityCounts(command);
    if (!command.modern && command.settings.rule == hopfield::Rule::sequence &&
        std::any_of(counts.begin(), counts.end(), [](std::size_t count) { return count < 2; })) {
        failure = {kStatusUsage, "the sequence rule needs 2 patterns or more: a cycle of one pattern is a fixed point (--count from 2)"};
        return false;
    }
    if (!command.modern) {
        const std::string fault = hopfield::CheckSettings(command.settings, largest, options.neurons);
        if (!fault.empty()) {
            failure = {kStatusUsage, fault};
            return false;
        }
    }
    const double bytes = BytesNeeded(command);
    if (memory && bytes > MemoryLimit()) {
        failure = TooLarge("memories of " + numbers::Counted(options.neurons, "neuron") + " and " + numbers::Counted(largest, "pattern") +
                               " need ",
                           bytes);
        return false;
    }
    return true;
}

// Worked out once for a run and handed to each row; 0 stands in where the rules of the table run,
// which are not given it.
double CapacityBeta(const Command& command) { return command.modern ? BetaOf(command, command.capacity.neurons) : 0.0; }

hopfield::CapacityRow CapacityRow(const Command& command, double beta, std::size_t count)
{
    const hopfield::CapacityOptions& options = command.capacity;
    return command.modern ? hopfield::ModernCapacityPoint(options, beta, command.settings.max_steps, command.settings.seed, count)
                          : hopfield::CapacityPoint(options, command.settings, count);
}

// kProgramBytes is part of the figure, so adding the figures of two rows counts it twice.
double CapacityRowBytes(const Command& command, std::size_t count)
{
    return kProgramBytes + (command.modern ? hopfield::ModernCapacityBytesNeeded(command.capacity, count)
                                           : hopfield::CapacityBytesNeeded(command.capacity, command.settings, count));
}

bool CapacityRowSplits(const Command& command)
{
    return command.modern || hopfield::CapacityRowSplits(command.capacity, command.settings);
}

// Trials first to first + trials - 1 of a row, still apart, so that a row can be divided and
// Gather can add its parts up later.
std::vector<hopfield::CapacityTrial> CapacityTrials(const Command& command, double beta, std::size_t count, std::size_t first,
                                                    std::size_t trials)
{
    const hopfield::CapacityOptions& options = command.capacity;
    return command.modern ? hopfield::ModernCapacityTrials(options, beta, command.settings.max_steps, command.settings.seed, count, first, trials)
                          : hopfield::CapacityTrials(options, command.settings, count, first, trials);
}

// A measure for comparing rows, not a time. With 100 neurons, 10 patterns and 20 trials there are
// 200 runs: 200,000 for the modern memory, 2,000,000 for a rule that goes through W.
double CapacityRowWork(const Command& command, std::size_t count)
{
    const double n = static_cast<double>(command.capacity.neurons), p = static_cast<double>(count);
    const double runs = static_cast<double>(command.capacity.trials) * p;
    // A run's pass costs N^2 against W; the modern memory's P N against its patterns, and the
    // sequence rule's net inputs come from the overlaps (2 P N) for 2 P steps.
    if (command.modern) return runs * p * n;
    if (command.settings.rule == hopfield::Rule::sequence) return runs * 4.0 * p * n;
    return runs * n * n;
}

// The whole experiment in one call, row after row. An empty result with failure untouched means
// that a stop was asked for.
std::optional<Measured> Capacity(const Command& command, const ProgressReport& progress, Failure& failure)
{
    if (!CheckCapacity(command, failure)) return std::nullopt;
    const std::vector<std::size_t> counts = CapacityCounts(command);
    Measured measured;
    measured.beta = CapacityBeta(command);
    for (std::size_t count : counts) {
        progress(measured.rows.size(), counts.size(),
                 "capacity: " + std::to_string(count) + " patterns (" + std::to_string(measured.rows.size()) + " of " +
                     std::to_string(counts.size()) + " counts done)");
        measured.rows.push_back(CapacityRow(command, measured.beta, count));
        // Asked after the row, since a stop may have cut it short; the rows before it are dropped
        // too.
        if (hopfield::StopRequested()) return std::nullopt;
    }
    progress(measured.rows.size(), counts.size(), {});
    return measured;
}

namespace {

// A row as plain numbers, and back.
PartNumbers RowNumbers(const hopfield::CapacityRow& row)
{
    // The order is the one RowOf reads by position: a field added or moved here must be moved
    // there as well, or numbers land in the wrong field.
    return {static_cast<double>(row.patterns), row.load, row.recalled, row.overlap, row.stable, row.errors, row.information, row.threshold,
            row.learned};
}
hopfield::CapacityRow RowOf(const PartNumbers& n)
{
    return {.patterns = static_cast<std::size_t>(n.at(0)), .load = n.at(1), .recalled = n.at(2), .overlap = n.at(3),
            .stable = n.at(4), .errors = n.at(5), .information = n.at(6), .threshold = n.at(7), .learned = n.at(8)};
}

// Each part's trials as their counts, four numbers a trial: recalled, stable, overlap, learned.
PartNumbers Run(const Command& command, const Part& part)
{
    // The count and beta are worked out again from the command, so a part needs to carry no more
    // than its row number and its trials.
    const std::size_t count = CapacityCounts(command).at(part.row);
    const double beta = CapacityBeta(command);
    // No trials in a part means the whole row, given back as the nine numbers of RowNumbers;
    // Gather tells the two forms apart by the same 0.
    if (part.trials == 0) return RowNumbers(CapacityRow(command, beta, count));
    PartNumbers numbers;
    for (const hopfield::CapacityTrial& trial : CapacityTrials(command, beta, count, part.first, part.trials))
        numbers.insert(numbers.end(),
                       {static_cast<double>(trial.recalled), static_cast<double>(trial.stable), trial.overlap, static_cast<double>(trial.learned)});
    return numbers;
}

tasks::Record Gather(const Command& command, const std::vector<std::vector<std::pair<Part, PartNumbers>>>& rows)
{
    const std::vector<std::size_t> counts = CapacityCounts(command);
    Measured measured;
    measured.beta = CapacityBeta(command);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].size() == 1 && rows[row][0].first.trials == 0) {
            measured.rows.push_back(RowOf(rows[row][0].second));
            continue;
        }
        // A row in parts: its trials in trial order, added up as the row adds them.
        std::vector<hopfield::CapacityTrial> trials;
        // Nothing is sorted here, so the parts must come in trial order. Parts of 2 and 1 trials
        // bring 8 and 4 numbers, which make 3 trials.
        for (const auto& [part, numbers] : rows[row])
            for (std::size_t k = 0; k + 3 < numbers.size(); k += 4)
                trials.push_back({static_cast<std::size_t>(numbers[k]), static_cast<std::size_t>(numbers[k + 1]), numbers[k + 2],
                                  static_cast<std::size_t>(numbers[k + 3])});
        measured.rows.push_back(hopfield::CapacityRowOf(command.capacity, counts[row], trials));
    }
    return CapacityRecord(command, measured);
}

}  // namespace

// extern lets other files link to the constant, which as a plain const would be local to this one.
// The entries are set by position, so their order must follow the struct's.
extern const Experiment kCapacityExperiment = {
    Task::capacity,
    "capacity",
    "count",
    CheckCapacity,
    [](const Command& command) { return CapacityCounts(command).size(); },
    [](const Command& command) { return command.capacity.trials; },
    CapacityRowSplits,
    [](const Command& command) { return std::min(command.capacity.trials, hopfield::Cores()); },
    [](const Command& command, std::size_t row) { return CapacityRowWork(command, CapacityCounts(command).at(row)); },
    [](const Command& command, const Part& part) {
        // A copy with the part's own number of trials, so that the estimate is for what the part
        // runs and not for the whole row.
        Command some = command;
        if (part.trials > 0) some.capacity.trials = part.trials;
        return CapacityRowBytes(some, CapacityCounts(command).at(part.row));
    },
    [](const Command& command, const Part& part) {
        // A part that starts at 50 with 50 trials is named as trials 50 to 99.
        std::string name = "the row of " + std::to_string(CapacityCounts(command).at(part.row)) + " patterns";
        if (part.trials > 0)
            name += " (trials " + std::to_string(part.first) + " to " + std::to_string(part.first + part.trials - 1) + ")";
        return name;
    },
    Run,
    Gather,
};
