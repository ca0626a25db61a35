// The capacity experiment's rows: trials of memories of random patterns, each probed from every
// pattern with cells flipped; the rows of sparse patterns and of the sequence rule are in files of
// their own (sparse_capacity.cpp, sequence_capacity.cpp).
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/exact.h"
#include "experiments/hebb_runs.h"
#include "experiments/phase.h"

namespace hopfield {

std::vector<State> TrialPatterns(std::size_t count, std::size_t n, std::uint64_t seed, std::size_t t)
{
    Generator generator = TrialStream(seed, count, t);
    std::vector<State> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n));
    return patterns;
}

namespace {

CapacityTrial RunTrial(const CapacityOptions& options, const Settings& settings, std::size_t count, std::size_t t)
{
    const std::size_t n = options.neurons;
    const std::size_t flips = static_cast<std::size_t>(std::round(options.noise * static_cast<double>(n)));
    const Cell off = OffValue(settings.values);
    Generator generator = TrialStream(settings.seed, count, t);
    if (FitsBytes(settings, count, n)) return ByteSyncTrial(count, n, settings, flips, generator);
    std::vector<State> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n));
    CapacityTrial trial;
    if (HebbRuns::Fits(settings, count, n)) {
        HebbRuns runs(patterns, n, settings);
        for (std::size_t mu = 0; mu < count; ++mu)
            if (runs.IsFixedPoint(mu, InValues(patterns[mu], settings.values))) ++trial.stable;
        for (std::size_t mu = 0; mu < count; ++mu) {
            const State& xi = patterns[mu];
            const State pattern = InValues(xi, settings.values);
            State start = pattern;
            for (std::uint32_t i : generator.Choose(flips, n)) start[i] = start[i] > 0 ? off : 1;
            const State final_state = Bipolar(runs.Recall(mu, pattern, start, generator), settings.values);
            std::int64_t dot = 0;
            for (std::size_t i = 0; i < n; ++i) dot += xi[i] * final_state[i];
            if (dot == static_cast<std::int64_t>(n)) ++trial.recalled;
            trial.overlap += static_cast<double>(dot) / static_cast<double>(n);
        }
        return trial;
    }
    const Memory memory(patterns, n, settings);
    if (const LearningOutcome* outcome = memory.Outcome()) trial.learned = n - outcome->rows_short.size();
    Dynamics dynamics(memory);
    for (const State& xi : patterns) {
        dynamics.Start(InValues(xi, settings.values));
        if (dynamics.IsFixedPoint()) ++trial.stable;
    }
    for (const State& xi : patterns) {
        State start = InValues(xi, settings.values);
        for (std::uint32_t i : generator.Choose(flips, n)) start[i] = start[i] > 0 ? off : 1;
        const Run run = Recall(memory, start, generator);
        const State final_state = Bipolar(run.states.back(), settings.values);
        std::int64_t dot = 0;
        for (std::size_t i = 0; i < n; ++i) dot += xi[i] * final_state[i];
        if (dot == static_cast<std::int64_t>(n)) ++trial.recalled;
        trial.overlap += static_cast<double>(dot) / static_cast<double>(n);
    }
    return trial;
}

}  // namespace

double CapacityBytesNeeded(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    if (settings.rule == Rule::sequence) return SequenceCapacityBytesNeeded(options, count);
    const std::size_t n = options.neurons;
    if (SparseCapacityRows(options, settings)) {
        // A trial on every core, each with its patterns and its memory: the covariance kernel's
        // counts, the patterns' on cells and its sums, or a Memory's own.
        Settings binary = settings;
        binary.values = Values::binary;
        const double nn = static_cast<double>(n), p = static_cast<double>(count);
        const double trial = nn * p + (SparseKernelRuns(options, settings, count) ? 2.0 * nn * nn + 4.0 * nn * p * options.activity + 20.0 * nn
                                                                                  : BytesNeeded(binary, count, n));
        return static_cast<double>(std::min<std::size_t>(options.trials, Cores())) * trial;
    }
    const double nn = static_cast<double>(n), p = static_cast<double>(count);
    const auto whole = [](double v) { return std::ceil(v / static_cast<double>(kBlock)) * static_cast<double>(kBlock); };
    const double flips = std::round(options.noise * nn);
    // W as bytes, one trial at a time: X, its Gram matrix and the starts' flips, then X^T or W,
    // and each core's block of probes.
    if (FitsBytes(settings, count, n))
        return 2.0 * nn * whole(p) + 2.0 * p * whole(p) + 2.0 * p * flips + std::max(2.0 * p * whole(nn), nn * whole(nn)) +
               static_cast<double>(Cores()) * (64.0 * whole(p) + 128.0 * whole(nn) + 16.0 * nn);
    // Else as many trials at once as cores, each with its patterns and memory: HebbRuns's X by
    // neuron, its Gram matrix and W's 16-bit columns, or a Memory's own.
    const double at_once = static_cast<double>(std::min<std::size_t>(options.trials, Cores()));
    const double trial = HebbRuns::Fits(settings, count, n)
                             ? nn * p + 2.0 * nn * whole(p) + 2.0 * p * whole(p) + 2.0 * nn * whole(nn) + 24.0 * nn
                             : nn * p + BytesNeeded(settings, count, n);
    return at_once * trial;
}

CapacityRow CapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    // Trials are independent (each has its own stream), so they run on every core there is; their
    // sums are added in trial order, so the numbers never depend on how many cores that is.
    // A trial on W as bytes uses every core itself, and its W is large: those run one at a time.
    if (settings.rule == Rule::sequence) return SequenceCapacityPoint(options, settings, count);
    if (SparseCapacityRows(options, settings)) return SparseCapacityPoint(options, settings, count);
    return CapacityRowOf(options, count, CapacityTrials(options, settings, count, 0, options.trials));
}

bool CapacityRowSplits(const CapacityOptions& options, const Settings& settings)
{
    return settings.rule != Rule::sequence && !SparseCapacityRows(options, settings);
}

std::vector<CapacityTrial> CapacityTrials(const CapacityOptions& options, const Settings& settings, std::size_t count,
                                          std::size_t first, std::size_t trials)
{
    std::vector<CapacityTrial> done(trials);
    if (FitsBytes(settings, count, options.neurons))
        for (std::size_t t = 0; t < trials; ++t) done[t] = RunTrial(options, settings, count, first + t);
    else
        ParallelFor(trials, [&](std::size_t t) { done[t] = RunTrial(options, settings, count, first + t); });
    return done;
}

CapacityRow CapacityRowOf(const CapacityOptions& options, std::size_t count, std::span<const CapacityTrial> trials)
{
    std::size_t recalled = 0, stable = 0, learned = 0;
    double overlap = 0.0;
    for (const CapacityTrial& trial : trials) {
        recalled += trial.recalled;
        stable += trial.stable;
        overlap += trial.overlap;
        learned += trial.learned;
    }
    CapacityRow row;
    const double runs = static_cast<double>(count * options.trials);
    row.patterns = count;
    row.load = static_cast<double>(count) / static_cast<double>(options.neurons);
    if (runs > 0) {
        row.recalled = static_cast<double>(recalled) / runs;
        row.overlap = overlap / runs;
        row.stable = static_cast<double>(stable) / runs;
    }
    if (options.trials > 0 && options.neurons > 0)
        row.learned = static_cast<double>(learned) / static_cast<double>(options.trials * options.neurons);
    return row;
}

std::vector<double> ReferenceLoads(std::size_t neurons)
{
    const double ln = Log(static_cast<double>(neurons));
    return {0.138, 1.0 / (2.0 * ln), 1.0 / (4.0 * ln)};
}

double DenseCapacity(std::size_t neurons, int degree)
{
    if (neurons < 2) return std::numeric_limits<double>::quiet_NaN();
    const double n = static_cast<double>(neurons);
    double power = 1.0, odd = 1.0;  // N^(degree - 1), (2 degree - 3)!!
    for (int k = 1; k < degree; ++k) power *= n;
    for (int k = 2 * degree - 3; k > 1; k -= 2) odd *= k;
    return power / (2.0 * odd * Log(n));
}

double OneStepStable(std::size_t neurons, std::size_t patterns)
{
    if (patterns == 0) return 1.0;
    const double n = static_cast<double>(neurons), wrong = NormalTail(std::sqrt(n / static_cast<double>(patterns)));
    return wrong >= 1.0 ? 0.0 : Exp(n * Log(1.0 - wrong));
}

}  // namespace hopfield
