#include "modern.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "exact.h"
#include "parallel.h"

namespace hopfield {

namespace {

// Below this many pattern values a step is too short to be worth more than one thread.
constexpr std::size_t kParallelValues = std::size_t{1} << 20;

// a . b in eight running sums, added in a fixed order: the same bits wherever it runs, and free
// for the compiler to keep in vector registers, so that the sums do not wait on each other.
// a is a pattern's values, as doubles or as the floats that hold them exactly.
template <typename Value>
double Dot(const Value* a, const double* b, std::size_t n)
{
    double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k) s[k] += static_cast<double>(a[i + k]) * b[i + k];
    for (; i < n; ++i) s[0] += static_cast<double>(a[i]) * b[i];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Splits 0..count into blocks and runs work(from, to) on each, on every core when the step is large.
template <typename Work>
void InBlocks(std::size_t count, std::size_t block, bool parallel, Work work)
{
    const std::size_t blocks = (count + block - 1) / block;
    auto one = [&](std::size_t b) { work(b * block, std::min(count, (b + 1) * block)); };
    if (parallel)
        ParallelFor(blocks, one);
    else
        for (std::size_t b = 0; b < blocks; ++b) one(b);
}

}  // namespace

double ModernBytesNeeded(std::size_t patterns, std::size_t neurons)
{
    return (12.0 * static_cast<double>(patterns) + 64.0) * static_cast<double>(neurons);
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
    const bool exact = std::all_of(patterns_.begin(), patterns_.end(),
                                   [](double v) { return static_cast<double>(static_cast<float>(v)) == v; });
    if (exact) floats_.assign(patterns_.begin(), patterns_.end());
}

Reals Similarities(const ModernMemory& memory, std::span<const double> state)
{
    const std::size_t n = memory.Neurons(), p = memory.Count();
    Reals m(p);
    const float* floats = memory.Floats().data();
    InBlocks(p, 64, p * n >= kParallelValues, [&](std::size_t from, std::size_t to) {
        for (std::size_t mu = from; mu < to; ++mu)
            m[mu] = floats ? Dot(floats + mu * n, state.data(), n) : Dot(memory.Pattern(mu).data(), state.data(), n);
    });
    return m;
}

Reals Attention(const ModernMemory& memory, std::span<const double> state)
{
    Reals m = Similarities(memory, state);
    if (m.empty()) return m;
    const double top = *std::max_element(m.begin(), m.end());
    double sum = 0.0;
    for (double& v : m) {
        v = Exp(memory.Beta() * (v - top));
        sum += v;
    }
    for (double& v : m) v /= sum;
    return m;
}

namespace {

// Adds patterns from..to, weighed, into sum (values laid out as ModernMemory::Pattern's, as doubles
// or as the floats that hold them exactly).
template <typename Value>
void WeighRun(const Value* patterns, std::size_t n, std::span<const double> attention, std::size_t from,
              std::size_t to, double* sum)
{
    std::size_t mu = from;
    // Four patterns at a time, each sum still taking them one after another: the same additions
    // in the same order, with a quarter of the sums' loads and stores. (A weight of 0 then adds
    // +0 or -0, which leaves every sum as it was: no sum is ever -0.)
    for (; mu + 4 <= to; mu += 4) {
        const double w0 = attention[mu], w1 = attention[mu + 1], w2 = attention[mu + 2], w3 = attention[mu + 3];
        if (w0 == 0.0 && w1 == 0.0 && w2 == 0.0 && w3 == 0.0) continue;
        const Value *x0 = patterns + mu * n, *x1 = x0 + n, *x2 = x1 + n, *x3 = x2 + n;
        for (std::size_t i = 0; i < n; ++i)
            sum[i] = sum[i] + w0 * static_cast<double>(x0[i]) + w1 * static_cast<double>(x1[i]) +
                     w2 * static_cast<double>(x2[i]) + w3 * static_cast<double>(x3[i]);
    }
    for (; mu < to; ++mu) {
        const double w = attention[mu];
        if (w == 0.0) continue;
        const Value* x = patterns + mu * n;
        for (std::size_t i = 0; i < n; ++i) sum[i] += w * static_cast<double>(x[i]);
    }
}

}  // namespace

Reals Weighed(const ModernMemory& memory, std::span<const double> attention)
{
    const std::size_t n = memory.Neurons(), p = memory.Count();
    // The patterns in runs of kRun, each summed on its own (pattern after pattern, so that X is
    // read in the order it is kept), then the runs' sums added in run order: a fixed order, the
    // same bits on one core or many. A weight of exactly 0 adds nothing.
    constexpr std::size_t kRun = 256;
    const std::size_t runs = (p + kRun - 1) / kRun;
    std::vector<Reals> sums(runs, Reals(n, 0.0));
    const float* floats = memory.Floats().data();
    InBlocks(p, kRun, p * n >= kParallelValues, [&](std::size_t from, std::size_t to) {
        double* sum = sums[from / kRun].data();
        if (floats)
            WeighRun(floats, n, attention, from, to, sum);
        else
            WeighRun(memory.Pattern(0).data(), n, attention, from, to, sum);
    });
    Reals out = runs ? std::move(sums[0]) : Reals(n, 0.0);
    for (std::size_t r = 1; r < runs; ++r)
        for (std::size_t i = 0; i < n; ++i) out[i] += sums[r][i];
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
    Generator generator(seed, (std::uint64_t{count} << 20) + t);
    std::vector<State> patterns;
    Reals values;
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
    std::vector<Trial> trials(options.trials);
    ParallelFor(trials.size(), [&](std::size_t t) { trials[t] = ModernTrial(options, beta, max_steps, seed, count, t); });
    return CapacityRowOf(options, count, trials);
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
