/*
 * Learns by counting, for each pair of cells, the patterns that have both on, and derives weights,
 * net inputs, signs and energy from those counts. The learned rule holds the counts and does not
 * change them after construction; a run's state holds a reference to it and its own integer sums.
 * Start builds the sums, each Change moves them by one row of counts, and Sign, NetInput and
 * Energy read them. They are right only if Change is called once for every flip and the value
 * passed for a neuron is the one already in the sums.
 */
#include "rules/covariance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/parallel.h"
#include "rules/rule.h"

namespace hopfield {

double MeanActivity(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons)
{
    std::uint64_t on = 0;
    for (const std::vector<std::int8_t>& pattern : patterns)
        for (std::size_t i = 0; i < neurons; ++i) on += pattern[i] > 0;
    const double cells = static_cast<double>(patterns.size()) * static_cast<double>(neurons);
    return cells > 0.0 ? static_cast<double>(on) / cells : 0.0;
}

std::vector<double> Activities(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons)
{
    std::vector<double> each;
    // The braces make a list of one pattern, so a single pattern's fraction comes from the same
    // formula as the mean.
    for (const std::vector<std::int8_t>& pattern : patterns)
        each.push_back(MeanActivity({pattern}, neurons));
    return each;
}

// At activity 0.1 the on cells sit near 0.9 and the off cells near -0.1, which puts the midpoint
// at 0.4.
double DefaultThreshold(double activity) { return 0.5 - activity; }

double SparseOverlap(std::size_t neurons, std::size_t pattern_on, std::size_t state_on, std::size_t both_on, double activity)
{
    const double n = static_cast<double>(neurons), k = static_cast<double>(pattern_on), s = static_cast<double>(state_on);
    // With N = 10, a = 0.2 and two cells on in each, spread is 0.4 and both norms are 1.6. Sharing
    // both cells gives 1.6 / 1.6 = 1; sharing none gives -0.4 / 1.6 = -0.25.
    const double a = activity, spread = a * a * n;
    // sum (xi - a)(s - a) = both - a (k + s) + a^2 N; sum (x - a)^2 = k - 2 a k + a^2 N for k cells on.
    const double together = static_cast<double>(both_on) - a * (k + s) + spread;
    const double pattern = k - 2.0 * a * k + spread, state = s - 2.0 * a * s + spread;
    const double scale = std::sqrt(pattern * state);
    // The scale is 0 when one side has no deviation at all, such as an all-off state at a = 0; the
    // overlap is then 0 instead of a division by zero. The clamp removes rounding past 1.
    return scale > 0.0 ? std::clamp(together / scale, -1.0, 1.0) : 0.0;
}

CovarianceCounts CountTogether(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons, double activity,
                               double threshold)
{
    const std::size_t n = neurons;
    CovarianceCounts counts;
    counts.neurons = n;
    counts.patterns = patterns.size();
    counts.activity = activity;
    counts.threshold = threshold;
    counts.scale = static_cast<double>(n) * activity * (1.0 - activity);
    counts.squared = activity * activity * static_cast<double>(patterns.size());
    counts.scaled_threshold = threshold * counts.scale;
    counts.together.assign(n * n, 0);
    // Each pattern's on cells, in increasing order; then a band of rows at a time on each core,
    // small enough to stay in the cache while every pattern's pairs within it are counted.
    std::vector<std::vector<std::uint32_t>> on(patterns.size());
    for (std::size_t mu = 0; mu < patterns.size(); ++mu)
        for (std::size_t i = 0; i < n; ++i)
            if (patterns[mu][i] > 0) on[mu].push_back(static_cast<std::uint32_t>(i));
    // A row takes 2n bytes, so a band fills about 128 KiB: n = 1000 gives 65 rows a band and 16
    // bands. Longer rows still get a band of one.
    const std::size_t band = std::max<std::size_t>(1, (std::size_t{128} << 10) / (2 * n + 1));
    // Bands share no row, so the threads can increment counts without locks.
    ParallelFor((n + band - 1) / band, [&](std::size_t b) {
        const std::size_t first = b * band, last = std::min(n, first + band);
        for (const std::vector<std::uint32_t>& cells : on) {
            // The on cells are in increasing order, so the search jumps to the first one in this
            // band.
            auto i = std::lower_bound(cells.begin(), cells.end(), first);
            for (; i != cells.end() && *i < last; ++i) {
                std::uint16_t* row = &counts.together[*i * n];
                // j also takes the value of i, which leaves r_i on the diagonal. A count never
                // exceeds the number of patterns, which Check limits to what 16 bits hold.
                for (std::uint32_t j : cells) ++row[j];
            }
        }
    });
    return counts;
}

double CovarianceWeight(const CovarianceCounts& counts, std::size_t i, std::size_t j)
{
    // The diagonal of the counts holds r_i, which must not be read as a weight.
    if (i == j) return 0.0;
    const std::size_t n = counts.neurons;
    // Two patterns at a = 1/2 on four cells, with i and j each on once but never together: (0 -
    // 0.5 * 2 + 0.5) / 1 = -0.5.
    const std::int64_t r = std::int64_t{counts.together[i * n + i]} + counts.together[j * n + j];
    return (static_cast<double>(counts.together[i * n + j]) - counts.activity * static_cast<double>(r) + counts.squared) /
           counts.scale;
}

void SumCovariance(const CovarianceCounts& counts, std::span<const std::int8_t> s, CovarianceSums& sums)
{
    const std::size_t n = counts.neurons;
    sums.together.assign(n, 0);
    sums.on = sums.counts = 0;
    // Starting from zero and turning on one cell at a time uses the same integer steps as a run's
    // changes, so both ways reach equal sums.
    for (std::size_t j = 0; j < n; ++j)
        if (s[j] != 0) ChangeCovariance(counts, j, 1, sums);
}

// delta must be 1 or -1: the row is added or subtracted once whatever its size, while the other
// two sums scale with it.
void ChangeCovariance(const CovarianceCounts& counts, std::size_t j, int delta, CovarianceSums& sums)
{
    const std::size_t n = counts.neurons;
    // The counts are symmetric, so row j serves as column j and is read in one contiguous pass.
    const std::uint16_t* row = &counts.together[j * n];
    std::int64_t* s = sums.together.data();
    if (delta > 0)
        for (std::size_t i = 0; i < n; ++i) s[i] += row[i];
    else
        for (std::size_t i = 0; i < n; ++i) s[i] -= row[i];
    sums.on += delta;
    sums.counts += delta * std::int64_t{row[j]};
}

namespace {

// CovarianceSum's integers for neuron i of value s_i.
struct Terms {
    double together, apart, others;
};
// The sums include neuron i itself, but w_ii is 0, so its share is taken out here. With r = 3, S_i
// = 9, 5 cells on, counts = 12 and s_i = 1: together = 6, others = 4, apart = 12 + 12 - 3 = 21.
Terms TermsOf(const CovarianceCounts& counts, const CovarianceSums& sums, std::size_t i, std::int8_t s_i)
{
    const std::int64_t r = counts.together[i * counts.neurons + i], others = sums.on - s_i;
    const std::int64_t together = sums.together[i] - r * s_i, apart = r * others + sums.counts - r * s_i;
    return {static_cast<double>(together), static_cast<double>(apart), static_cast<double>(others)};
}

}  // namespace

int CovarianceSignOf(const CovarianceCounts& counts, const CovarianceSums& sums, std::size_t i, std::int8_t s_i)
{
    const Terms t = TermsOf(counts, sums, i, s_i);
    // Compares before dividing by the scale, hence the threshold multiplied by it.
    return CovarianceSign(t.together, t.apart, t.others, counts.activity, counts.squared, counts.scaled_threshold);
}

double CovarianceNetInput(const CovarianceCounts& counts, const CovarianceSums& sums, std::size_t i, std::int8_t s_i)
{
    const Terms t = TermsOf(counts, sums, i, s_i);
    return CovarianceSum(t.together, t.apart, t.others, counts.activity, counts.squared) / counts.scale;
}

double CovarianceEnergy(const CovarianceCounts& counts, const CovarianceSums& sums, std::span<const std::int8_t> s)
{
    double sum = 0.0, on = 0.0;
    // Off cells add nothing to either sum. Each pair of on cells is met from both ends, which the
    // factor one half corrects.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) {
            sum += s[i] * CovarianceNetInput(counts, sums, i, s[i]);
            on += s[i];
        }
    return -0.5 * sum + counts.threshold * on;
}

}  // namespace hopfield

namespace hopfield {

namespace {

class Covariance : public LearnedRule {
public:
    Covariance(const Stored& stored, const Settings& settings)
    {
        // An activity of 0 means none was given and is measured from the patterns. The order
        // matters: the default threshold needs the activity, and the counts store both.
        activity_ = settings.activity > 0.0 ? settings.activity : MeanActivity(stored.patterns, stored.neurons);
        // Tests whether a threshold is present, not its value, so a given 0 is kept.
        threshold_ = settings.threshold ? *settings.threshold : DefaultThreshold(activity_);
        counts_ = CountTogether(stored.patterns, stored.neurons, activity_, threshold_);
    }

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;
    // Sparse patterns agree on most of their off cells: their overlap is that of the deviations
    // from the activity, which sets an unrelated pattern near 0, not near 1 - 2a.
    std::vector<double> Overlaps(const Stored& stored, std::span<const Cell> state) const override
    {
        const std::size_t state_on = static_cast<std::size_t>(std::count(state.begin(), state.end(), Cell{1}));
        std::vector<double> out;
        for (const State& xi : stored.patterns) {
            std::size_t pattern_on = 0, both_on = 0;
            for (std::size_t i = 0; i < state.size(); ++i) {
                pattern_on += xi[i] > 0;
                both_on += xi[i] > 0 && state[i] > 0;
            }
            out.push_back(SparseOverlap(state.size(), pattern_on, state_on, both_on, activity_));
        }
        return out;
    }
    double Energy(std::span<const Cell> state) const override
    {
        // Has no running sums to draw on, so it builds them from the whole state; a run's own
        // Energy skips that cost.
        CovarianceSums sums;
        SumCovariance(counts_, state, sums);
        return CovarianceEnergy(counts_, sums, state);
    }
    void Weights(std::span<double> w) const override
    {
        const std::size_t n = counts_.neurons;
        // Each call writes only row i, so rows can be filled in parallel; w must hold n * n
        // values.
        ParallelFor(n, [&](std::size_t i) {
            for (std::size_t j = 0; j < n; ++j) w[i * n + j] = CovarianceWeight(counts_, i, j);
        });
    }
    double Activity() const override { return activity_; }
    double Threshold() const override { return threshold_; }

    double activity_ = 0.0, threshold_ = 0.0;  // a and theta
    CovarianceCounts counts_;                  // the cells on together
};

class CovarianceState : public RuleState {
public:
    // Zero sums are those of the all-off state; any other starting state must go through Start.
    explicit CovarianceState(const Covariance& rule) : rule_(rule) { sums_.together.resize(rule.counts_.neurons); }

    void Start(std::span<const Cell> state) override { SumCovariance(rule_.counts_, state, sums_); }
    void Change(std::size_t i, int delta) override { ChangeCovariance(rule_.counts_, i, delta, sums_); }
    int Sign(std::size_t i, Cell s) override { return CovarianceSignOf(rule_.counts_, sums_, i, s); }
    // Above 0: more likely on than off.
    double NetInput(std::size_t i, Cell s) override { return CovarianceNetInput(rule_.counts_, sums_, i, s) - rule_.threshold_; }
    // Energy's own sum, of the same sums.
    double Energy(std::span<const Cell> state) override { return CovarianceEnergy(rule_.counts_, sums_, state); }

private:
    // Not owned: the rule must outlive every state made from it.
    const Covariance& rule_;
    CovarianceSums sums_;  // the state's sums of counts
};

std::unique_ptr<RuleState> Covariance::NewState(const Settings&) const { return std::make_unique<CovarianceState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings& settings, const Learning&)
{
    // The constructor only reads the patterns; the rule keeps no hold on them, so Overlaps is
    // handed them again.
    return std::make_shared<const Covariance>(*stored, settings);
}

// Two bytes for each of the n * n counts.
double KeptBytes(const Settings&, double, double n) { return 2.0 * n * n; }      // the counts of cells on together
// Four bytes an index, reckoned as if every cell were on: an upper bound on the indices
// themselves.
double LearningBytes(const Settings&, double p, double n) { return 4.0 * n * p; }  // the patterns' on cells

std::string Check(const Settings& settings, std::size_t patterns, std::size_t)
{
    if (settings.values != Values::binary) return "the covariance rule runs 0/1 states (--states binary)";
    // Written as a negated range so that NaN is refused too; 0 passes because the constructor
    // takes it as not given.
    if (!(settings.activity >= 0.0 && settings.activity < 1.0)) return "--activity must be above 0 and below 1";
    if (patterns > kCovarianceMostPatterns) return "the covariance rule holds at most 65535 patterns: it counts the cells on together in 16 bits";
    return {};
}

}  // namespace

// A const at namespace scope is local to its source file unless declared extern, which lets other
// files refer to this entry.
extern const RuleEntry kCovarianceRule = {Rule::covariance, "covariance", "sparse patterns, 0/1 states", /*weights*/ true,
                                          /*energy*/ true, /*noise*/ true, /*phase*/ false, /*sparse*/ true,
                                          Learn, KeptBytes, LearningBytes, Check,
                                          /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
