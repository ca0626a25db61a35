// The capacity of memories of sparse patterns: each cell on with probability a (the row's
// activity), the covariance rule's memories (or any rule's) in 0/1 states. A start moves a
// fraction noise of the pattern's on cells to cells that were off, so that it keeps the pattern's
// activity; an end is measured by its overlap in the covariance rule's terms (SparseOverlap) and by the cells it
// gets wrong, counted in units of the pattern's on cells, the measure that matters when a is small.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/exact.h"
#include "experiments/experiments.h"
#include "base/parallel.h"
#include "kernels/sparse.h"
#include "rules/covariance.h"
#include "rules/transform.h"

namespace hopfield {

namespace {

bool use_kernels = true;

struct SparseTrial {
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0, errors = 0.0;  // summed over the trial's runs, in pattern order
    std::uint64_t cells[2][2] = {};      // the ends' cells: [the pattern's value][the end's]
};

// What a trial draws first: count patterns of activity a.
std::vector<State> SparsePatterns(const CapacityOptions& options, Generator& generator, std::size_t count)
{
    std::vector<State> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(options.neurons, options.activity));
    return patterns;
}

// A start: round(noise K) of the pattern's K on cells moved to cells that were off, drawn from
// generator as two choices, the cells to turn off and then those to turn on.
State MovedStart(const CapacityOptions& options, const State& xi, Generator& generator)
{
    const std::size_t n = options.neurons;
    State start = InValues(xi, Values::binary);
    std::vector<std::uint32_t> on, off;
    for (std::size_t i = 0; i < n; ++i) (start[i] ? on : off).push_back(static_cast<std::uint32_t>(i));
    const std::size_t moved = std::min<std::size_t>(
        {static_cast<std::size_t>(std::round(options.noise * static_cast<double>(on.size()))), on.size(), off.size()});
    for (std::uint32_t k : generator.Choose(moved, on.size())) start[on[k]] = 0;
    for (std::uint32_t k : generator.Choose(moved, off.size())) start[off[k]] = 1;
    return start;
}

// An end's measures, added to the trial's.
template <typename Value>
void Measure(const CapacityOptions& options, const State& xi, std::span<const Value> end, SparseTrial& trial)
{
    const std::size_t n = options.neurons;
    std::size_t wrong = 0, pattern_on = 0, end_on = 0, both_on = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Cell pattern = xi[i] > 0 ? 1 : 0;
        pattern_on += pattern != 0;
        end_on += end[i] != 0;
        both_on += pattern != 0 && end[i] != 0;
        wrong += pattern != end[i];
        ++trial.cells[pattern][end[i] != 0];
    }
    if (wrong == 0) ++trial.recalled;
    trial.overlap += SparseOverlap(n, pattern_on, end_on, both_on, options.activity);
    trial.errors += static_cast<double>(wrong) / (static_cast<double>(n) * options.activity);
}

Settings Learned(const CapacityOptions& options, const Settings& settings)
{
    Settings learned = settings;
    learned.values = Values::binary;
    if (learned.rule == Rule::covariance) learned.activity = options.activity;
    return learned;
}

// Any rule's trial, by the memory's own dynamics.
SparseTrial RunSparseTrial(const CapacityOptions& options, const Settings& settings, std::size_t count, std::size_t t)
{
    Generator generator = TrialStream(settings.seed, count, t);
    const std::vector<State> patterns = SparsePatterns(options, generator, count);
    const Memory memory(patterns, options.neurons, Learned(options, settings));
    Dynamics dynamics(memory);
    SparseTrial trial;
    for (const State& xi : patterns) {
        dynamics.Start(InValues(xi, Values::binary));
        if (dynamics.IsFixedPoint()) ++trial.stable;
    }
    for (const State& xi : patterns) {
        const State start = MovedStart(options, xi, generator);
        const Run run = Recall(memory, start, generator);
        Measure(options, xi, std::span<const Cell>(run.states.back()), trial);
    }
    return trial;
}

// The covariance rule's trial under async updates at T = 0, a neuron's sums in 32 bits: the same
// counts, the same sums of them and the same CovarianceSum as the memory's own dynamics, so the
// same ends, for a fraction of the cost. A pattern's sums serve for its stability and then, with
// the few moved cells' rows, for its start; a sweep finds the neurons that would change a block
// at a time (the block's sums side by side, four or eight to a vector), and a change adds one
// row of C. A start whose states come round (a 64-bit hash of the state, by a random key for
// each cell on, seen after an earlier sweep) is handed to the memory's Recall.
class CovarianceKernel {
public:
    CovarianceKernel(const CovarianceCounts& counts, Tie tie, int max_steps)
        : counts_(counts), n_(counts.neurons), tie_(tie), max_steps_(max_steps), r_(n_), sums_(n_), s_(n_), keys_(n_)
    {
        for (std::size_t i = 0; i < n_; ++i) r_[i] = counts_.together[i * n_ + i];
        Generator keys(0x5eed, 0xc0);
        for (std::uint64_t& key : keys_) key = (std::uint64_t{keys.Next()} << 32) | keys.Next();
    }
    void Start(std::span<const Cell> state)
    {
        std::fill(sums_.begin(), sums_.end(), 0);
        on_ = counts_on_ = 0;
        hash_ = 0;
        for (std::size_t j = 0; j < n_; ++j) {
            s_[j] = 0;
            if (state[j] != 0) Flip(j);
        }
    }
    // Sets cell j to value v, if it is not.
    void Set(std::size_t j, Cell v)
    {
        if (s_[j] != v) Flip(j);
    }
    std::span<const std::int32_t> Now() const { return s_; }
    bool IsFixedPoint() { return NextChange(0) == n_; }
    // Runs async sweeps to the end; false where the states came round (a cycle, or a hash that
    // met another's), for the memory's Recall to run.
    bool Run()
    {
        hashes_.assign(1, hash_);
        for (int step = 0; step < max_steps_; ++step) {
            bool changed = false;
            for (std::size_t i = NextChange(0); i < n_; i = NextChange(i + 1)) {
                Flip(i);
                changed = true;
            }
            if (!changed) return true;
            if (std::find(hashes_.begin(), hashes_.end(), hash_) != hashes_.end()) return false;
            hashes_.push_back(hash_);
        }
        return true;
    }

private:
    void Flip(std::size_t j)
    {
        const int sign = s_[j] == 0 ? 1 : -1;
        AddCounts(sums_.data(), &counts_.together[j * n_], sign, n_);
        on_ += sign;
        counts_on_ += sign * r_[j];
        s_[j] += sign;
        hash_ ^= keys_[j];
    }
    // The first neuron from `from` on whose value its net input would change, or N: a block at a
    // time, the rest of it again after each change.
    std::size_t NextChange(std::size_t from)
    {
        CovarianceScan scan{.activity = counts_.activity, .squared = counts_.squared, .threshold = counts_.scaled_threshold,
                            .on = static_cast<double>(on_), .counts = static_cast<double>(counts_on_),
                            .tie_on = tie_ == Tie::on, .tie_off = tie_ == Tie::off};
        constexpr std::size_t kBlock = 64;
        std::int32_t change[kBlock];
        for (std::size_t first = from; first < n_; first += kBlock) {
            const std::size_t count = std::min(kBlock, n_ - first);
            CovarianceChanges(scan, &sums_[first], &r_[first], &s_[first], count, change);
            for (std::size_t k = 0; k < count; ++k)
                if (change[k]) return first + k;
        }
        return n_;
    }

    const CovarianceCounts& counts_;
    std::size_t n_;
    Tie tie_;
    int max_steps_;
    std::vector<std::int32_t> r_, sums_, s_;
    std::int64_t on_ = 0, counts_on_ = 0;
    std::vector<std::uint64_t> keys_, hashes_;
    std::uint64_t hash_ = 0;
};

SparseTrial RunCovarianceKernel(const CapacityOptions& options, const Settings& settings, std::size_t count, std::size_t t)
{
    const std::size_t n = options.neurons;
    Generator generator = TrialStream(settings.seed, count, t);
    const std::vector<State> patterns = SparsePatterns(options, generator, count);
    const Settings learned = Learned(options, settings);
    const double a = options.activity;
    const CovarianceCounts counts = CountTogether(patterns, n, a, learned.threshold ? *learned.threshold : DefaultThreshold(a));
    CovarianceKernel kernel(counts, settings.tie, settings.max_steps);
    std::optional<Memory> memory;  // learned only for a start whose states come round
    SparseTrial trial;
    // A pattern's stability, then its start and run: the first draws nothing, so the draws are
    // those of the memory's own trial, which takes every pattern's stability first.
    for (const State& xi : patterns) {
        if (StopRequested()) break;  // cut short: the caller throws the trial away
        kernel.Start(InValues(xi, Values::binary));
        trial.stable += kernel.IsFixedPoint();
        const State start = MovedStart(options, xi, generator);
        for (std::size_t i = 0; i < n; ++i) kernel.Set(i, start[i]);
        if (kernel.Run()) {
            Measure(options, xi, kernel.Now(), trial);
            continue;
        }
        if (!memory) memory.emplace(patterns, n, learned);
        const hopfield::Run run = Recall(*memory, start, generator);
        Measure(options, xi, std::span<const Cell>(run.states.back()), trial);
    }
    return trial;
}

}  // namespace

bool SparseCapacityRows(const CapacityOptions& options, const Settings& settings)
{
    return settings.rule == Rule::covariance || options.activity != 0.5;
}

namespace {

CapacityRow SparseRow(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    std::vector<SparseTrial> trials(options.trials);
    ParallelFor(trials.size(), [&](std::size_t t) {
        trials[t] = SparseKernelRuns(options, settings, count) ? RunCovarianceKernel(options, settings, count, t)
                                                         : RunSparseTrial(options, settings, count, t);
    });
    // Added in trial order: the numbers never depend on how many cores ran the trials.
    CapacityRow row;
    row.patterns = count;
    row.load = static_cast<double>(count) / static_cast<double>(options.neurons);
    std::size_t recalled = 0, stable = 0;
    std::uint64_t cells[2][2] = {};
    for (const SparseTrial& trial : trials) {
        recalled += trial.recalled;
        stable += trial.stable;
        row.overlap += trial.overlap;
        row.errors += trial.errors;
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) cells[x][y] += trial.cells[x][y];
    }
    const double runs = static_cast<double>(count * options.trials);
    if (runs > 0) {
        row.recalled = static_cast<double>(recalled) / runs;
        row.stable = static_cast<double>(stable) / runs;
        row.overlap /= runs;
        row.errors /= runs;
        // H(xi | end): each end value's share of the cells times the entropy of the pattern's
        // values where the end has it.
        const double all = static_cast<double>(cells[0][0] + cells[0][1] + cells[1][0] + cells[1][1]);
        double unknown = 0.0;
        for (int y = 0; y < 2; ++y) {
            const double there = static_cast<double>(cells[0][y] + cells[1][y]);
            if (there > 0.0) unknown += there / all * BinaryEntropy(static_cast<double>(cells[1][y]) / there);
        }
        row.information = row.load * std::max(0.0, BinaryEntropy(options.activity) - unknown);
    }
    if (settings.rule == Rule::covariance) row.threshold = settings.threshold ? *settings.threshold : DefaultThreshold(options.activity);
    return row;
}

}  // namespace

std::vector<double> BestThresholds(double activity)
{
    std::vector<double> thetas;
    for (int k = 0; k <= 20; ++k) thetas.push_back((k - 20.0 * activity) / 20.0);  // rounded once
    return thetas;
}

CapacityRow SparseCapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    if (!options.best_threshold || settings.rule != Rule::covariance) return SparseRow(options, settings, count);
    // The thetas nearest the default first, so that among rows that recall as well the nearest wins.
    std::vector<double> thetas = BestThresholds(options.activity);
    const double middle = DefaultThreshold(options.activity);
    std::stable_sort(thetas.begin(), thetas.end(), [&](double x, double y) { return std::fabs(x - middle) < std::fabs(y - middle) - 1e-12; });
    std::optional<CapacityRow> best;
    for (double theta : thetas) {
        Settings at = settings;
        at.threshold = theta;
        const CapacityRow row = SparseRow(options, at, count);
        if (!best || row.recalled > best->recalled || (row.recalled == best->recalled && row.overlap > best->overlap)) best = row;
    }
    return *best;
}

bool SparseKernelRuns(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    return use_kernels && settings.rule == Rule::covariance && !Transformed(settings) && settings.update == Update::async && settings.temperature == 0.0 &&
           count <= kCovarianceMostPatterns && static_cast<double>(count) * static_cast<double>(options.neurons) < 2147483648.0;
}

void UseSparseKernels(bool use) { use_kernels = use; }

double SparseCapacity(double activity) { return 1.0 / (2.0 * activity * std::fabs(Log(activity))); }

double BinaryEntropy(double p)
{
    if (p <= 0.0 || p >= 1.0) return 0.0;
    return -(p * Log(p) + (1.0 - p) * Log(1.0 - p)) / Log(2.0);
}

// By Simpson's rule out to 12 past the larger of x and 0 (the density's own Exp: the same bits on
// every platform).
double GaussianTail(double x, int power)
{
    constexpr int kIntervals = 2000;
    constexpr double kRoot2Pi = 2.5066282746310002;
    const double end = std::max(x, 0.0) + 12.0, h = (end - x) / kIntervals;
    double sum = 0.0;
    for (int k = 0; k <= kIntervals; ++k) {
        const double t = x + h * k, d = t - x;
        const double simpson = k == 0 || k == kIntervals ? 1.0 : k % 2 ? 4.0 : 2.0;
        sum += simpson * (power == 1 ? d : d * d) * Exp(-t * t / 2.0);
    }
    return sum * h / 3.0 / kRoot2Pi;
}

double GardnerCapacity(double activity)
{
    // The most patterns of activity a that any weights (and the best threshold) hold as fixed
    // points, as a fraction of N (Gardner 1988, with m = 2a - 1):
    //   1 / alpha = a T2(-v) + (1 - a) T2(v),  v the root of a T1(-v) = (1 - a) T1(v),
    // T_k(x) the k-th moment of the Gaussian's tail past x. The root by bisection: the difference
    // rises with v.
    const double a = activity;
    double low = -12.0, high = 12.0;
    for (int k = 0; k < 100; ++k) {
        const double v = (low + high) / 2.0;
        (a * GaussianTail(-v, 1) - (1.0 - a) * GaussianTail(v, 1) < 0.0 ? low : high) = v;
    }
    const double v = (low + high) / 2.0;
    return 1.0 / (a * GaussianTail(-v, 2) + (1.0 - a) * GaussianTail(v, 2));
}

double GardnerBits(double activity) { return GardnerCapacity(activity) * BinaryEntropy(activity); }

}  // namespace hopfield
