// The capacity of memories of sparse patterns: each cell on with probability a (the row's
// activity), the covariance rule's memories (or any rule's) in 0/1 states. A start moves a
// fraction noise of the pattern's on cells to cells that were off, so that it keeps the pattern's
// activity; an end is measured by its overlap in the covariance rule's terms and by the cells it
// gets wrong, counted in units of the pattern's on cells, the measure that matters when a is small.
#include <algorithm>
#include <cmath>

#include "exact.h"
#include "experiments.h"
#include "parallel.h"

namespace hopfield {

namespace {

struct SparseTrial {
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0, errors = 0.0;  // summed over the trial's runs, in pattern order
};

SparseTrial RunSparseTrial(const CapacityOptions& options, const Settings& settings, std::size_t count, std::size_t t)
{
    const std::size_t n = options.neurons;
    const double a = options.activity;
    Generator generator(settings.seed, (std::uint64_t{count} << 20) + t);
    std::vector<State> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n, a));
    Settings learned = settings;
    learned.values = Values::binary;
    if (learned.rule == Rule::covariance) learned.activity = a;
    const Memory memory(patterns, n, learned);
    Dynamics dynamics(memory);
    SparseTrial trial;
    for (const State& xi : patterns) {
        dynamics.Start(InValues(xi, Values::binary));
        if (dynamics.IsFixedPoint()) ++trial.stable;
    }
    for (const State& xi : patterns) {
        State start = InValues(xi, Values::binary);
        std::vector<std::uint32_t> on, off;
        for (std::size_t i = 0; i < n; ++i) (start[i] ? on : off).push_back(static_cast<std::uint32_t>(i));
        const std::size_t moved = std::min<std::size_t>(
            {static_cast<std::size_t>(std::round(options.noise * static_cast<double>(on.size()))), on.size(), off.size()});
        for (std::uint32_t k : generator.Choose(moved, on.size())) start[on[k]] = 0;
        for (std::uint32_t k : generator.Choose(moved, off.size())) start[off[k]] = 1;
        const Run run = Recall(memory, start, generator);
        const State& end = run.states.back();
        double overlap = 0.0;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Cell pattern = xi[i] > 0 ? 1 : 0;
            overlap += (pattern - a) * end[i];
            wrong += pattern != end[i];
        }
        if (wrong == 0) ++trial.recalled;
        trial.overlap += overlap / (static_cast<double>(n) * a * (1.0 - a));
        trial.errors += static_cast<double>(wrong) / (static_cast<double>(n) * a);
    }
    return trial;
}

}  // namespace

bool SparseCapacityRows(const CapacityOptions& options, const Settings& settings)
{
    return settings.rule == Rule::covariance || options.activity != 0.5;
}

CapacityRow SparseCapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    std::vector<SparseTrial> trials(options.trials);
    ParallelFor(trials.size(), [&](std::size_t t) { trials[t] = RunSparseTrial(options, settings, count, t); });
    // Added in trial order: the numbers never depend on how many cores ran the trials.
    CapacityRow row;
    row.patterns = count;
    row.load = static_cast<double>(count) / static_cast<double>(options.neurons);
    std::size_t recalled = 0, stable = 0;
    for (const SparseTrial& trial : trials) {
        recalled += trial.recalled;
        stable += trial.stable;
        row.overlap += trial.overlap;
        row.errors += trial.errors;
    }
    const double runs = static_cast<double>(count * options.trials);
    if (runs > 0) {
        row.recalled = static_cast<double>(recalled) / runs;
        row.stable = static_cast<double>(stable) / runs;
        row.overlap /= runs;
        row.errors /= runs;
    }
    return row;
}

double SparseCapacity(double activity) { return 1.0 / (2.0 * activity * std::fabs(Log(activity))); }

}  // namespace hopfield
