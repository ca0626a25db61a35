// The phase diagram: for each load, memories of random patterns run at every temperature, the
// overlap they keep beside the theory's.
#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "experiment.h"
#include "internal.h"
#include "numbers.h"
#include "platform.h"
#include "records.h"

// The settings are judged before the memory, so a usage fault is reported even where the memory
// would not fit. failure is written only when the result is false.
bool CheckPhase(const Command& command, Failure& failure, bool memory)
{
    const hopfield::PhaseOptions& options = command.phase;
    // The last load is taken for the largest, which holds while the loads ascend; an empty list
    // has no back(). A load of 0.14 with 200 neurons gives 28 patterns.
    const std::size_t most = static_cast<std::size_t>(std::llround(options.loads.back() * static_cast<double>(options.neurons)));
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

double PhaseRowWork(const Command& command, std::size_t a)
{
    const hopfield::PhaseOptions& options = command.phase;
    const double n = static_cast<double>(options.neurons);
    // The floor of 1 keeps the cost of learning in the estimate for a load that rounds to 0. With
    // 200 neurons, load 0.05, 4 trials, 5 temperatures and 20 sweeps, p is 10 and the work is 4 *
    // 40,000 * (10 + 100) = 17,600,000.
    const double p = std::max(1.0, std::round(options.loads[a] * n));
    // Each trial learns W (N^2 P) and runs it at every temperature for its sweeps (N^2 each).
    return static_cast<double>(options.trials) * n * n * (p + static_cast<double>(options.temperatures.size() * static_cast<std::size_t>(options.sweeps)));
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
        // The test follows the insert, so a stop during the last load also returns nothing rather
        // than a diagram that looks whole.
        if (hopfield::StopRequested()) return std::nullopt;
    }
    progress(options.loads.size(), options.loads.size(), {});
    return points;
}

namespace {

// A load's points, six numbers a point.
PartNumbers Run(const Command& command, const Part& part)
{
    // The points are laid flat in a fixed order that Gather reads back by offset, so a field added
    // or moved here must change there too, with its step of 6. The pattern count travels as a
    // double, exact up to 2^53.
    PartNumbers numbers;
    for (const hopfield::PhasePoint& p : hopfield::PhaseRow(command.phase, command.settings, part.row))
        numbers.insert(numbers.end(), {p.load, static_cast<double>(p.patterns), p.temperature, p.overlap, p.spread, p.theory});
    return numbers;
}

// Points come out in the order of rows, then of the parts within a row; nothing is sorted here.
// The bound k + 5 < size takes whole groups of six only: 12 numbers give k = 0 and 6. Written as
// size - 5 it would wrap around for an empty part.
tasks::Record Gather(const Command& command, const std::vector<std::vector<std::pair<Part, PartNumbers>>>& rows)
{
    std::vector<hopfield::PhasePoint> points;
    for (const auto& row : rows)
        for (const auto& [part, n] : row)
            for (std::size_t k = 0; k + 5 < n.size(); k += 6)
                points.push_back({.load = n[k], .patterns = static_cast<std::size_t>(n[k + 1]), .temperature = n[k + 2],
                                  .overlap = n[k + 3], .spread = n[k + 4], .theory = n[k + 5]});
    return PhaseRecord(command, points);
}

}  // namespace

// extern gives the constant external linkage, which a const at namespace scope lacks by default.
// The entries are matched by position, so their order must follow Experiment's members. The row is
// a load, and part.row indexes phase.loads throughout.
extern const Experiment kPhaseExperiment = {
    Task::phase,
    "phase",
    "load",
    CheckPhase,
    [](const Command& command) { return command.phase.loads.size(); },
    [](const Command&) { return std::size_t{1}; },
    [](const Command&) { return false; },
    [](const Command&) { return std::size_t{1}; },
    PhaseRowWork,
    [](const Command& command, const Part& part) { return PhaseRowBytes(command, part.row); },
    [](const Command& command, const Part& part) { return "the points at load " + numbers::General(command.phase.loads.at(part.row)); },
    Run,
    Gather,
};
