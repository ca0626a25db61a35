#include "modern/modern.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/exact.h"
#include "kernels/kernels.h"
#include "base/parallel.h"

namespace hopfield {

namespace {

// Below this many pattern values a step is too short to be worth more than one thread.
constexpr std::size_t kParallelValues = std::size_t{1} << 20;

// a . b in the order kernels.h fixes for every dot product.
double Dot(const double* a, const double* b, std::size_t n)
{
    double out = 0.0;
    Dots(a, 1, b, n, &out);
    return out;
}

// Calls read(x) with the narrowest copy of the patterns that holds every value exactly: the
// cells, the floats, else the doubles themselves (a step is bound by the bytes it reads).
template <typename Read>
void WithNarrowest(const ModernMemory& memory, Read read)
{
    if (!memory.Cells().empty())
        read(memory.Cells().data());
    else if (!memory.Floats().empty())
        read(memory.Floats().data());
    else
        read(memory.Pattern(0).data());
}

// Splits 0..count into blocks and runs work(from, to) on each, on every core when the step is
// large, the blocks taken from the first on or, backward, from the last. A step reads the patterns
// forward for the similarities and backward for the weighed sum, so that each pass starts on the
// patterns the one before read last, which the processor's cache may still hold.
enum class Way { forward, backward };
template <typename Work>
void InBlocks(std::size_t count, std::size_t block, bool parallel, Way way, Work work)
{
    const std::size_t blocks = (count + block - 1) / block;
    auto one = [&](std::size_t k) {
        const std::size_t b = way == Way::forward ? k : blocks - 1 - k;
        work(b * block, std::min(count, (b + 1) * block));
    };
    if (parallel)
        ParallelFor(blocks, one);
    else
        for (std::size_t k = 0; k < blocks; ++k) one(k);
}

}  // namespace

double ModernBytesNeeded(std::size_t patterns, std::size_t neurons)
{
    return (12.0 * static_cast<double>(patterns) + 64.0) * static_cast<double>(neurons);
}

double ModernCapacityBytesNeeded(const CapacityOptions& options, std::size_t count)
{
    // A trial's patterns as cells, as doubles, and as the memory's narrower copy (cells where the
    // processor is faster so, else floats), and a run's few states; a trial on every core.
    const double n = static_cast<double>(options.neurons), p = static_cast<double>(count);
    const double at_once = static_cast<double>(std::min<std::size_t>(options.trials, Cores()));
    return at_once * ((kCellsFaster ? 10.0 : 13.0) * n * p + 64.0 * n);
}

double DefaultBeta(std::size_t neurons) { return 1.0 / std::sqrt(static_cast<double>(neurons)); }

ModernMemory::ModernMemory(Reals patterns, std::size_t neurons, double beta)
    : neurons_(neurons), count_(neurons ? patterns.size() / neurons : 0), beta_(beta), patterns_(std::move(patterns))
{
    double largest = 0.0;
    for (std::size_t mu = 0; mu < count_; ++mu) {
        const double* x = patterns_.data() + mu * neurons_;
        largest = std::max(largest, Dot(x, x, neurons_));
    }
    largest_norm_ = std::sqrt(largest);
    auto all = [&](auto holds) { return std::all_of(patterns_.begin(), patterns_.end(), holds); };
    if (kCellsFaster && all([](double v) { return v == 1.0 || v == -1.0 || (v == 0.0 && !std::signbit(v)); }))
        cells_.assign(patterns_.begin(), patterns_.end());
    else if (all([](double v) { return static_cast<double>(static_cast<float>(v)) == v; }))
        floats_.assign(patterns_.begin(), patterns_.end());
}

Reals Similarities(const ModernMemory& memory, std::span<const double> state)
{
    const std::size_t n = memory.Neurons(), p = memory.Count();
    Reals m(p);
    WithNarrowest(memory, [&](const auto* x) {
        InBlocks(p, 64, p * n >= kParallelValues, Way::forward,
                 [&](std::size_t from, std::size_t to) { Dots(x + from * n, to - from, state.data(), n, m.data() + from); });
    });
    return m;
}

Reals Attention(const ModernMemory& memory, std::span<const double> state)
{
    Reals m = Similarities(memory, state);
    if (m.empty()) return m;
    const double top = *std::max_element(m.begin(), m.end()), beta = memory.Beta();
    // Each weight on its own, on both cores for a large memory; their sum in pattern order.
    InBlocks(m.size(), 1024, m.size() * memory.Neurons() >= kParallelValues, Way::forward, [&](std::size_t from, std::size_t to) {
        for (std::size_t mu = from; mu < to; ++mu) m[mu] = Exp(beta * (m[mu] - top));
    });
    double sum = 0.0;
    for (double v : m) sum += v;
    for (double& v : m) v /= sum;
    return m;
}

Reals Weighed(const ModernMemory& memory, std::span<const double> attention)
{
    const std::size_t n = memory.Neurons(), p = memory.Count();
    // Each run summed on its own, whichever first, then the runs' sums in run order.
    constexpr std::size_t kRun = kModernRun;
    const std::size_t runs = (p + kRun - 1) / kRun;
    // The runs' sums in a buffer kept from step to step: taken anew each step, hundreds of
    // kilobytes went back to the system and came back as fresh pages every time (a third of a step).
    static thread_local Reals sums;
    sums.assign(runs * n, 0.0);
    double* const into = sums.data();  // this thread's buffer, which the cores' work writes into
    WithNarrowest(memory, [&](const auto* x) {
        InBlocks(p, kRun, p * n >= kParallelValues, Way::backward, [&](std::size_t from, std::size_t to) {
            AddWeighed(into + from / kRun * n, x + from * n, attention.data() + from, to - from, n);
        });
    });
    Reals out(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(runs ? n : 0));
    out.resize(n, 0.0);
    for (std::size_t r = 1; r < runs; ++r)
        for (std::size_t i = 0; i < n; ++i) out[i] += sums[r * n + i];
    return out;
}

double ModernEnergy(const ModernMemory& memory, std::span<const double> state)
{
    const Reals m = Similarities(memory, state);
    if (m.empty()) return 0.0;
    const double beta = memory.Beta(), top = *std::max_element(m.begin(), m.end());
    double sum = 0.0;
    for (double v : m) sum += Exp(beta * (v - top));
    const double norm = memory.LargestNorm();
    return -top - Log(sum) / beta + 0.5 * Dot(state.data(), state.data(), state.size()) +
           Log(static_cast<double>(m.size())) / beta + 0.5 * norm * norm;
}

Reals ModernOverlaps(const ModernMemory& memory, std::span<const double> state)
{
    Reals m = Similarities(memory, state);
    for (double& v : m) v /= static_cast<double>(memory.Neurons());
    return m;
}

ModernRun RecallModern(const ModernMemory& memory, std::span<const double> start, int max_steps)
{
    ModernRun run;
    run.states.emplace_back(start.begin(), start.end());
    run.attention.push_back(Attention(memory, start));
    for (int step = 0; step < max_steps && !StopRequested(); ++step) {
        Reals next = Weighed(memory, run.attention.back());
        double change = 0.0;
        const Reals& now = run.states.back();
        for (std::size_t i = 0; i < next.size(); ++i) change = std::max(change, std::fabs(next[i] - now[i]));
        run.attention.push_back(Attention(memory, next));
        run.states.push_back(std::move(next));
        if (change <= kModernTolerance) {
            run.end = End::fixed_point;
            break;
        }
    }
    return run;
}

Reading ReadAttention(std::span<const double> attention)
{
    Reading reading;
    std::vector<std::size_t> order(attention.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return attention[a] > attention[b]; });
    double mass = 0.0;
    for (std::size_t mu : order) {
        reading.patterns.push_back(mu);
        mass += attention[mu];
        if (mass >= kModernMass) break;
    }
    const std::size_t k = reading.patterns.size();
    reading.holds = k <= 1 ? Holds::one : k == attention.size() ? Holds::all : Holds::some;
    return reading;
}

Reals BetaLadder(double from, double to, double factor)
{
    Reals betas;
    for (double beta = from; beta <= to * (1.0 + 1e-9) && betas.size() < 1000; beta *= factor) betas.push_back(beta);
    return betas;
}

std::vector<BetaPoint> SweepBeta(const Reals& patterns, std::size_t neurons, std::span<const double> start,
                                 std::size_t target, const Reals& betas, int max_steps)
{
    std::vector<BetaPoint> points;
    for (double beta : betas) {
        const ModernMemory memory(patterns, neurons, beta);
        const ModernRun run = RecallModern(memory, start, max_steps);
        BetaPoint point;
        point.beta = beta;
        point.end = run.end;
        point.steps = run.states.size() - 1;
        point.reading = ReadAttention(run.attention.back());
        point.largest = run.attention.back().empty() ? 0.0 : run.attention.back()[point.reading.patterns.front()];
        if (target < memory.Count()) {
            const std::span<const double> x = memory.Pattern(target);
            double sum = 0.0;
            for (std::size_t i = 0; i < neurons; ++i) sum += (run.states.back()[i] - x[i]) * (run.states.back()[i] - x[i]);
            point.distance = std::sqrt(sum / static_cast<double>(neurons));
        }
        points.push_back(std::move(point));
    }
    return points;
}

namespace {

using Trial = CapacityTrial;

Trial ModernTrial(const CapacityOptions& options, double beta, int max_steps, std::uint64_t seed, std::size_t count,
                  std::size_t t)
{
    const std::size_t n = options.neurons;
    const std::size_t flips = static_cast<std::size_t>(std::round(options.noise * static_cast<double>(n)));
    Generator generator = TrialStream(seed, count, t);
    std::vector<State> patterns;
    Reals values;
    values.reserve(count * n);  // no copies as it grows: the trial's memory is what ModernBytesNeeded says
    for (std::size_t mu = 0; mu < count; ++mu) {
        patterns.push_back(generator.Pattern(n));
        values.insert(values.end(), patterns.back().begin(), patterns.back().end());
    }
    const ModernMemory memory(std::move(values), n, beta);
    auto signs_agree = [&](const Reals& state, const State& xi) {
        for (std::size_t i = 0; i < n; ++i)
            if ((state[i] > 0.0 ? 1 : -1) != xi[i]) return false;
        return true;
    };
    Trial trial;
    for (std::size_t mu = 0; mu < count; ++mu) {
        const std::span<const double> x = memory.Pattern(mu);
        if (signs_agree(Weighed(memory, Attention(memory, x)), patterns[mu])) ++trial.stable;
    }
    for (std::size_t mu = 0; mu < count; ++mu) {
        Reals start(memory.Pattern(mu).begin(), memory.Pattern(mu).end());
        for (std::uint32_t i : generator.Choose(flips, n)) start[i] = -start[i];
        const ModernRun run = RecallModern(memory, start, max_steps);
        const Reals& end = run.states.back();
        std::int64_t dot = 0;
        for (std::size_t i = 0; i < n; ++i) dot += (end[i] > 0.0 ? 1 : -1) * patterns[mu][i];
        if (signs_agree(end, patterns[mu])) ++trial.recalled;
        trial.overlap += static_cast<double>(dot) / static_cast<double>(n);
    }
    return trial;
}

}  // namespace

CapacityRow ModernCapacityPoint(const CapacityOptions& options, double beta, int max_steps, std::uint64_t seed,
                                std::size_t count)
{
    return CapacityRowOf(options, count, ModernCapacityTrials(options, beta, max_steps, seed, count, 0, options.trials));
}

std::vector<CapacityTrial> ModernCapacityTrials(const CapacityOptions& options, double beta, int max_steps, std::uint64_t seed,
                                                std::size_t count, std::size_t first, std::size_t trials)
{
    std::vector<Trial> done(trials);
    ParallelFor(trials, [&](std::size_t t) { done[t] = ModernTrial(options, beta, max_steps, seed, count, first + t); });
    return done;
}

const char* Name(Holds holds)
{
    switch (holds) {
    case Holds::one: return "pattern";
    case Holds::some: return "metastable";
    case Holds::all: return "average";
    }
    return "";
}

}  // namespace hopfield
