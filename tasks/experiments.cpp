// The experiments of many memories of random patterns that the tasks run: the capacity
// experiment's rows and the phase diagram's loads, whole or in parts for a caller that runs them
// elsewhere (the module's Dask tasks).
#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "internal.h"
#include "numbers.h"
#include "platform.h"

// The pattern counts of a capacity run: those given one by one, else FROM:TO:STEP.
std::vector<std::size_t> CapacityCounts(const Command& command)
{
    // Counts given one by one are returned as they stand, neither sorted nor cleared of
    // duplicates, so the rows follow the order of the command.
    if (!command.counts.empty()) return command.counts;
    const hopfield::CapacityOptions& options = command.capacity;
    std::vector<std::size_t> counts;
    // A STEP that passes TO ends the counts there: count + step is never formed past TO, where it
    // could wrap around to a small count.
    for (std::size_t count = options.from;; count += options.step) {
        // FROM 10, TO 25, STEP 10 gives 10 and 20: at 20 the 5 left is less than the step. TO is a
        // count only when a step lands on it. The unsigned to - count needs FROM no greater than
        // TO, and a STEP of 0 would never reach the break.
        counts.push_back(count);
        if (options.to - count < options.step) break;
    }
    return counts;
}

// Every task but phase is sized as a capacity run. The rows' figures already hold kProgramBytes,
// so the maximum needs nothing added, and an empty list of loads still yields the program's own
// share.
double BytesNeeded(const Command& command)
{
    // The largest row's, or load's: they run one after another.
    double most = kProgramBytes;
    if (command.task == Task::phase) {
        for (std::size_t a = 0; a < command.phase.loads.size(); ++a) most = std::max(most, PhaseRowBytes(command, a));
        return most;
    }
    for (std::size_t count : CapacityCounts(command)) most = std::max(most, CapacityRowBytes(command, count));
    return most;
}

// Usage faults are found before the question of memory, so a command that is wrong on any machine
// is reported as such. With memory false the size is still worked out but not held against this
// machine's limit.
bool CheckCapacity(const Command& command, Failure& failure, bool memory)
{
    const hopfield::CapacityOptions& options = command.capacity;
    // For a range TO stands in for the largest count, though the last count run may be smaller: 25
    // is checked where 10 and 20 run.
    const std::size_t largest = command.counts.empty() ? options.to : *std::max_element(command.counts.begin(), command.counts.end());
    const std::vector<std::size_t> counts = CapacityCounts(command);
    // Every count is tested, not just the first, because a list given one by one need not ascend.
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

// The 0.0 is a filler for the discrete memory: CapacityRow and CapacityTrials pass beta on only
// when command.modern is set.
double CapacityBeta(const Command& command) { return command.modern ? BetaOf(command, command.capacity.neurons) : 0.0; }

hopfield::CapacityRow CapacityRow(const Command& command, double beta, std::size_t count)
{
    const hopfield::CapacityOptions& options = command.capacity;
    return command.modern ? hopfield::ModernCapacityPoint(options, beta, command.settings.max_steps, command.settings.seed, count)
                          : hopfield::CapacityPoint(options, command.settings, count);
}

// kProgramBytes is added to each row, so one row's figure is what a process that runs that row
// alone needs.
double CapacityRowBytes(const Command& command, std::size_t count)
{
    return kProgramBytes + (command.modern ? hopfield::ModernCapacityBytesNeeded(command.capacity, count)
                                           : hopfield::CapacityBytesNeeded(command.capacity, command.settings, count));
}

bool CapacityRowSplits(const Command& command)
{
    return command.modern || hopfield::CapacityRowSplits(command.capacity, command.settings);
}

// The seed is passed unchanged whatever part of the row is asked for, so first and trials are all
// that tell one part of a count from another.
std::vector<hopfield::CapacityTrial> CapacityTrials(const Command& command, double beta, std::size_t count, std::size_t first,
                                                    std::size_t trials)
{
    const hopfield::CapacityOptions& options = command.capacity;
    return command.modern ? hopfield::ModernCapacityTrials(options, beta, command.settings.max_steps, command.settings.seed, count, first, trials)
                          : hopfield::CapacityTrials(options, command.settings, count, first, trials);
}

double CapacityRowWork(const Command& command, std::size_t count)
{
    // Doubles keep the product from wrapping around as an integer would. With 100 neurons, 10
    // trials and 5 patterns, runs is 50, and the work is 25,000 for the modern memory, 100,000 for
    // the sequence rule and 500,000 otherwise.
    const double n = static_cast<double>(command.capacity.neurons), p = static_cast<double>(count);
    const double runs = static_cast<double>(command.capacity.trials) * p;
    // A run's pass costs N^2 against W; the modern memory's P N against its patterns, and the
    // sequence rule's net inputs come from the overlaps (2 P N) for 2 P steps.
    if (command.modern) return runs * p * n;
    // runs already holds one factor P, so this comes to 4 P^2 N for each trial, which is 2 P steps
    // at 2 P N each.
    if (command.settings.rule == hopfield::Rule::sequence) return runs * 4.0 * p * n;
    return runs * n * n;
}

double PhaseRowWork(const Command& command, std::size_t a)
{
    const hopfield::PhaseOptions& options = command.phase;
    const double n = static_cast<double>(options.neurons);
    // A load so small that it rounds to no pattern counts as one: 0.001 of 100 neurons is 0.1,
    // which rounds to 0 and is raised to 1.
    const double p = std::max(1.0, std::round(options.loads[a] * n));
    // Each trial learns W (N^2 P) and runs it at every temperature for its sweeps (N^2 each).
    return static_cast<double>(options.trials) * n * n * (p + static_cast<double>(options.temperatures.size() * static_cast<std::size_t>(options.sweeps)));
}

// An empty result has two causes: a failed check, which fills failure, and a requested stop, which
// leaves failure as it was. A caller has to tell them apart by that.
std::optional<Measured> Capacity(const Command& command, const ProgressReport& progress, Failure& failure)
{
    if (!CheckCapacity(command, failure)) return std::nullopt;
    const std::vector<std::size_t> counts = CapacityCounts(command);
    Measured measured;
    measured.beta = CapacityBeta(command);
    for (std::size_t count : counts) {
        // The report goes out before the row runs, so the number of rows held so far is both the
        // number done and the index of the count about to start.
        progress(measured.rows.size(), counts.size(),
                 "capacity: " + std::to_string(count) + " patterns (" + std::to_string(measured.rows.size()) + " of " +
                     std::to_string(counts.size()) + " counts done)");
        measured.rows.push_back(CapacityRow(command, measured.beta, count));
        // Tested after the row, so a stop raised during the last one also returns nothing. The
        // rows already finished are dropped with it.
        if (hopfield::StopRequested()) return std::nullopt;
    }
    progress(measured.rows.size(), counts.size(), {});
    return measured;
}

bool CheckPhase(const Command& command, Failure& failure, bool memory)
{
    const hopfield::PhaseOptions& options = command.phase;
    // back() needs at least one load, and it stands for the largest only while the loads ascend.
    const std::size_t most = static_cast<std::size_t>(std::llround(options.loads.back() * static_cast<double>(options.neurons)));
    // A load that rounds to 0 patterns is checked as 1, the same floor that PhaseRowWork uses.
    const std::string fault = hopfield::CheckSettings(command.settings, std::max<std::size_t>(most, 1), options.neurons);
    if (!fault.empty()) {
        failure = {kStatusUsage, fault};
        return false;
    }
    const double bytes = BytesNeeded(command);
    if (memory && bytes > MemoryLimit()) {
        failure = TooLarge("memories of " + numbers::Counted(options.neurons, "neuron") + " and " + numbers::Counted(most, "pattern") +
                               " need ",
                           bytes);
        return false;
    }
    return true;
}

double PhaseRowBytes(const Command& command, std::size_t a)
{
    return kProgramBytes + hopfield::PhaseBytesNeeded(command.phase, command.settings, a);
}

std::optional<std::vector<hopfield::PhasePoint>> Phase(const Command& command, const ProgressReport& progress,
                                                       Failure& failure)
{
    if (!CheckPhase(command, failure)) return std::nullopt;
    const hopfield::PhaseOptions& options = command.phase;
    std::vector<hopfield::PhasePoint> points;
    for (std::size_t a = 0; a < options.loads.size(); ++a) {
        progress(a, options.loads.size(),
                 "phase: load " + numbers::General(options.loads[a]) + " (" + std::to_string(a) + " of " +
                     std::to_string(options.loads.size()) + " loads done)");
        const std::vector<hopfield::PhasePoint> row = hopfield::PhaseRow(options, command.settings, a);
        points.insert(points.end(), row.begin(), row.end());
        // A stop gives up the points of all loads so far, without touching failure.
        if (hopfield::StopRequested()) return std::nullopt;
    }
    progress(options.loads.size(), options.loads.size(), {});
    return points;
}
