// The sequence rule's capacity: how long a cycle of random patterns a memory of N neurons plays.
// Each trial learns a cycle of P random patterns and runs sync updates from its first pattern
// (with the starts' noise) for 2 P steps: the first P let it fall onto the cycle, the last P are
// measured, each against the pattern due at that step. Beside it, how many patterns step exactly
// into the next: the cycle's counterpart of the static memory's fixed points.
#include <algorithm>
#include <cmath>
#include <optional>

#include "experiments/experiments.h"
#include "kernels/kernels.h"
#include "base/parallel.h"
#include "kernels/sequence.h"

namespace hopfield {

namespace {

// Where the 16-bit kernels take the trials (the overlaps below 2^15, the net inputs below 2^31);
// tests turn them off to compare with the memory's own dynamics.
bool use_kernels = true;

bool FitsKernels(std::size_t patterns, std::size_t neurons)
{
    return use_kernels && Fits16(patterns, neurons);
}

struct SequenceTrial {
    bool kept = false;      // overlap at least kKept with the pattern due at every measured step
    double overlap = 0.0;   // the mean over the measured steps of the overlap with the pattern due
    std::size_t exact = 0;  // patterns whose one step is exactly the next pattern
};

constexpr double kKept = 0.9;

// A trial by the memory's own dynamics: any size.
SequenceTrial PlainTrial(const std::vector<State>& patterns, std::size_t n, const Settings& settings, const State& start,
                         Generator& generator)
{
    const std::size_t p = patterns.size();
    const Memory memory(patterns, n, settings);
    Dynamics dynamics(memory);
    SequenceTrial trial;
    for (std::size_t mu = 0; mu < p; ++mu) {
        dynamics.Start(InValues(patterns[mu], settings.values));
        dynamics.Step(generator);
        trial.exact += Bipolar(dynamics.Now(), settings.values) == patterns[(mu + 1) % p];
    }
    dynamics.Start(start);
    trial.kept = true;
    for (std::size_t step = 1; step <= 2 * p; ++step) {
        dynamics.Step(generator);
        if (step <= p) continue;
        const State now = Bipolar(dynamics.Now(), settings.values);
        const State& due = patterns[step % p];
        std::int64_t dot = 0;
        for (std::size_t i = 0; i < n; ++i) dot += due[i] * now[i];
        const double overlap = static_cast<double>(dot) / static_cast<double>(n);
        trial.overlap += overlap;
        trial.kept = trial.kept && overlap >= kKept;
    }
    trial.overlap /= static_cast<double>(p);
    return trial;
}

// The same trial by the kernels: the overlaps m = X^T s as dot products of cells (DotCells),
// the net inputs h = X' m - c s by 16-bit products of X' (the next pattern's values, by neurons);
// with AVX-512, both on bits (sequence_kernels.h).
SequenceTrial KernelTrial(const std::vector<State>& patterns, std::size_t n, const Settings& settings, const State& start)
{
    const std::size_t p = patterns.size();
    const std::size_t blocks_p = (p + kBlock - 1) / kBlock, stride_p = blocks_p * kBlock;
    const Cell off = OffValue(settings.values);
    // The net inputs on bits where the processor has them, else by 16-bit products of X'.
    std::optional<SequenceBits> bits;
    if (SequenceBits::Available(n)) bits.emplace(patterns, n, off == 0);
    std::vector<std::int16_t> next(bits ? 0 : n * stride_p, 0);
    std::vector<std::int32_t> self(n, 0), sums(p, 0);
    for (std::size_t mu = 0; mu < p; ++mu) {
        const State& now = patterns[mu];
        const State& after = patterns[(mu + 1) % p];
        for (std::size_t i = 0; i < n; ++i) {
            self[i] += after[i] * now[i];
            sums[mu] += now[i];
        }
        if (!bits)
            for (std::size_t i = 0; i < n; ++i) next[i * stride_p + mu] = after[i];
    }
    State s(n);
    std::vector<std::int16_t> m(stride_p, 0);
    std::vector<std::int32_t> h(n);
    // One sync step of s (in the memory's values): m, then h, then every neuron at once.
    const Cell tied = settings.tie == Tie::on ? Cell{1} : off;
    const bool keep = settings.tie == Tie::keep;
    const auto step = [&] {
        if (bits) {
            bits->Overlaps(s.data(), m.data());
            bits->NetInputs(m.data(), h.data());
        } else {
            for (std::size_t mu = 0; mu < p; ++mu) m[mu] = static_cast<std::int16_t>(DotCells(patterns[mu].data(), s.data(), n));
            Products16(next.data(), n, m.data(), blocks_p, h.data());
        }
        // |h| < 2^31 and |self s| <= P: the difference fits 32 bits where the kernels are used.
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t net = h[i] - self[i] * s[i];
            const Cell at_tie = keep ? s[i] : tied;
            s[i] = net > 0 ? Cell{1} : net < 0 ? off : at_tie;
        }
    };
    // pattern mu . the state's bipolar form: 2 m - the pattern's sum for 0/1 states.
    const auto overlap = [&](std::size_t mu) {
        const std::int32_t dot = DotCells(patterns[mu].data(), s.data(), n);
        return static_cast<double>(off == 0 ? 2 * dot - sums[mu] : dot) / static_cast<double>(n);
    };
    // The step from each pattern, kept: a run that reaches a pattern takes its next state from here
    // without a step's sums (the dynamics are deterministic, so it is the same state).
    std::vector<State> from(p), after(p);
    SequenceTrial trial;
    for (std::size_t mu = 0; mu < p; ++mu) {
        from[mu] = InValues(patterns[mu], settings.values);
        s = from[mu];
        step();
        after[mu] = s;
        trial.exact += Bipolar(s, settings.values) == patterns[(mu + 1) % p];
    }
    s = start;
    trial.kept = true;
    for (std::size_t k = 1; k <= 2 * p; ++k) {
        // The pattern due before this step: where the state is that pattern, the kept step.
        const std::size_t due = (k - 1) % p;
        if (s == from[due]) s = after[due];
        else step();
        if (k <= p) continue;
        const double o = overlap(k % p);
        trial.overlap += o;
        trial.kept = trial.kept && o >= kKept;
    }
    trial.overlap /= static_cast<double>(p);
    return trial;
}

}  // namespace

void UseSequenceKernels(bool use) { use_kernels = use; }

CapacityRow SequenceCapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    const std::size_t n = options.neurons;
    const std::size_t flips = static_cast<std::size_t>(std::round(options.noise * static_cast<double>(n)));
    Settings sync = settings;
    sync.update = Update::sync;
    const Cell off = OffValue(settings.values);
    std::vector<SequenceTrial> trials(options.trials);
    ParallelFor(trials.size(), [&](std::size_t t) {
        Generator generator = TrialStream(settings.seed, count, t);
        std::vector<State> patterns;
        for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n));
        State start = InValues(patterns[0], settings.values);
        for (std::uint32_t i : generator.Choose(flips, n)) start[i] = start[i] > 0 ? off : 1;
        trials[t] = FitsKernels(count, n) ? KernelTrial(patterns, n, sync, start) : PlainTrial(patterns, n, sync, start, generator);
    });
    // Added in trial order: the numbers never depend on how many cores ran the trials.
    CapacityRow row;
    row.patterns = count;
    row.load = static_cast<double>(count) / static_cast<double>(n);
    std::size_t kept = 0, exact = 0;
    for (const SequenceTrial& trial : trials) {
        kept += trial.kept;
        exact += trial.exact;
        row.overlap += trial.overlap;
    }
    if (!trials.empty()) {
        row.recalled = static_cast<double>(kept) / static_cast<double>(trials.size());
        row.overlap /= static_cast<double>(trials.size());
        row.stable = static_cast<double>(exact) / static_cast<double>(count * trials.size());
    }
    return row;
}

double SequenceCapacityBytesNeeded(const CapacityOptions& options, std::size_t count)
{
    // A trial on every core: its patterns, X' by neurons in 16 bits (on bits with AVX-512, in
    // less), and the step from each pattern with the pattern in the memory's values.
    const double n = static_cast<double>(options.neurons), p = static_cast<double>(count);
    const double at_once = static_cast<double>(std::min<std::size_t>(options.trials, Cores()));
    return at_once * (5.0 * n * p + 64.0 * n + 8.0 * p);
}

}  // namespace hopfield
