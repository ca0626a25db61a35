// The covariance rule for sparse patterns in 0/1 states: weights worked out by hand, hebb's at an
// activity of one half, the default threshold, and a memory of low activity that recalls far
// past the 0.138 N of unbiased patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "experiments/experiments.h"
#include "memory/memory.h"
#include "random_patterns.h"
#include "rules/covariance.h"

using namespace hopfield;

namespace {

Settings Covariance()
{
    Settings s;
    s.rule = Rule::covariance;
    s.values = Values::binary;
    return s;
}

// Three patterns of ten cells, two on each: a = 6 / 30 = 0.2, N a (1 - a) = 1.6.
//   w_01 = ((0.8)(0.8) + (-0.2)(-0.2) + (-0.2)(-0.2)) / 1.6 = 0.72 / 1.6 = 0.45
//   w_02 = ((0.8)(-0.2) + (-0.2)(0.8) + (-0.2)(-0.2)) / 1.6 = -0.28 / 1.6 = -0.175
//   w_06 = ((0.8)(-0.2) + (-0.2)(-0.2) + (-0.2)(-0.2)) / 1.6 = -0.08 / 1.6 = -0.05
//   w_67 = 3 (-0.2)(-0.2) / 1.6 = 0.12 / 1.6 = 0.075: two cells off together in every pattern
const std::vector<State> kPairs = {{1, 1, -1, -1, -1, -1, -1, -1, -1, -1},
                                   {-1, -1, 1, 1, -1, -1, -1, -1, -1, -1},
                                   {-1, -1, -1, -1, 1, 1, -1, -1, -1, -1}};

std::vector<State> SparsePatterns(std::size_t count, std::size_t n, double activity, std::uint64_t seed)
{
    return RandomPatterns(count, n, seed, 3, activity);
}

}  // namespace

TEST(Covariance, WeightsAreTheCentredProductsOverNAOneLessA)
{
    const Memory memory(kPairs, 10, Covariance());
    EXPECT_DOUBLE_EQ(memory.Activity(), 0.2);
    EXPECT_DOUBLE_EQ(memory.Threshold(), 0.3);  // 1/2 - a
    const std::vector<double> w = memory.Weights();
    for (const auto& [i, j, want] : {std::tuple{0, 1, 0.45}, {0, 2, -0.175}, {0, 6, -0.05}, {2, 3, 0.45}, {6, 7, 0.075}}) {
        EXPECT_NEAR(w[static_cast<std::size_t>(i * 10 + j)], want, 1e-15) << i << "," << j;
        EXPECT_EQ(w[static_cast<std::size_t>(i * 10 + j)], w[static_cast<std::size_t>(j * 10 + i)]);  // symmetric
    }
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(w[i * 10 + i], 0.0);
}

// The overlap of a 0/1 state is the correlation of the deviations from a = 0.2, by hand for kPairs:
// sum (xi - a)^2 = 2 - 0.8 + 0.4 = 1.6 for each pattern; A with B (disjoint) gives
// 0 - 0.2 (2 + 2) + 0.4 = -0.4, so -0.25, where the -1/+1 overlap would say 0.2; A with one
// more cell on gives (2 - 0.2 (2 + 3) + 0.4) / sqrt(1.6 (3 - 1.2 + 0.4)) = 1.4 / sqrt(3.52).
TEST(Covariance, OverlapsAreCorrelationsOfTheDeviationsFromTheActivity)
{
    const Memory memory(kPairs, 10, Covariance());
    const State a = InValues(kPairs[0], Values::binary);
    const std::vector<double> at_a = Overlaps(memory, a);
    EXPECT_DOUBLE_EQ(at_a[0], 1.0);
    EXPECT_DOUBLE_EQ(at_a[1], -0.25);
    EXPECT_DOUBLE_EQ(at_a[2], -0.25);
    State more = a;
    more[9] = 1;
    EXPECT_NEAR(Overlaps(memory, more)[0], 1.4 / std::sqrt(3.52), 1e-15);
    // A pattern whose own activity is not a (one of four cells on where a = 0.2) is still 1 at
    // itself, never past it; at a = 1/2 the measure is the -1/+1 overlap.
    EXPECT_DOUBLE_EQ(SparseOverlap(10, 4, 4, 4, 0.2), 1.0);
    EXPECT_LE(SparseOverlap(10, 1, 1, 1, 0.2), 1.0);
    EXPECT_DOUBLE_EQ(SparseOverlap(10, 5, 5, 3, 0.5), 0.2);  // 3 + 3 cells agree in 10: (6 - 4) / 10
}

// Capacity's overlap column never passes 1, whatever the drawn patterns' own activities.
TEST(SparseCapacity, OverlapsNeverPassOne)
{
    CapacityOptions options{.neurons = 200, .from = 10, .to = 60, .step = 10, .trials = 4, .noise = 0.1};
    options.activity = 0.1;
    for (std::size_t count = 10; count <= 60; count += 10) {
        const CapacityRow row = CapacityPoint(options, Covariance(), count);
        EXPECT_LE(row.overlap, 1.0) << count;
        EXPECT_GE(row.overlap, row.recalled - 1e-12) << count;  // a recalled end counts 1
    }
}

// At a = 1/2, (xi - 1/2) = x / 2: the weights are hebb's sums of x_i x_j over N, to the bit.
TEST(Covariance, AtHalfActivityTheWeightsAreHebbsOverN)
{
    const std::size_t n = 48;
    Generator generator(9);
    std::vector<State> patterns;
    for (int mu = 0; mu < 5; ++mu) patterns.push_back(generator.Pattern(n));
    Settings half = Covariance();
    half.activity = 0.5;
    const std::vector<double> covariance = Memory(patterns, n, half).Weights(), hebb = Memory(patterns, n, Settings{}).Weights();
    for (std::size_t k = 0; k < n * n; ++k) EXPECT_EQ(covariance[k], hebb[k] / static_cast<double>(n)) << k;
}

// Its energy, -1/2 sum w_ij s_i s_j + theta sum s_i, never rises under async updates.
TEST(Covariance, EnergyNeverRisesUnderAsyncUpdates)
{
    const std::size_t n = 200;
    const std::vector<State> patterns = SparsePatterns(30, n, 0.1, 4);
    const Memory memory(patterns, n, Covariance());
    Generator draw(2);
    State start(n);
    for (Cell& c : start) c = draw.Next() % 4 == 0 ? 1 : 0;
    Dynamics dynamics(memory);
    dynamics.Start(start);
    double energy = dynamics.Energy();
    for (int step = 0; step < 20; ++step) {
        dynamics.Step(draw);
        const double next = dynamics.Energy();
        EXPECT_LE(next, energy + 1e-9) << "step " << step;
        energy = next;
    }
}

// a = 0.05, P = 0.3 N at N = 1,000: twice the load at which a memory of unbiased patterns fails,
// and the stored patterns are still recalled from starts with a fifth of their on cells off.
TEST(Covariance, SparseMemoryRecallsPastTheClassicLoad)
{
    const std::size_t n = 1000, p = 300;
    const std::vector<State> patterns = SparsePatterns(p, n, 0.05, 7);
    const Memory memory(patterns, n, Covariance());
    std::size_t recalled = 0;
    for (std::size_t mu = 0; mu < 20; ++mu) {
        State start = InValues(patterns[mu], Values::binary);
        std::size_t off = 0, on = 0;
        for (Cell c : start) on += c > 0;
        for (std::size_t i = 0; i < n && off < on / 5; ++i)
            if (start[i] == 1) {
                start[i] = 0;
                ++off;
            }
        Generator generator(1);
        const hopfield::Run run = Recall(memory, start, generator);
        recalled += run.end == End::fixed_point && Bipolar(run.states.back(), Values::binary) == patterns[mu];
    }
    EXPECT_GE(recalled, 19u);
}

TEST(Covariance, RefusesBipolarStatesAndThresholdsForOtherRules)
{
    Settings bipolar = Covariance();
    bipolar.values = Values::bipolar;
    EXPECT_NE(CheckSettings(bipolar, 3, 10), "");
    Settings hebb;
    hebb.values = Values::binary;
    hebb.threshold = 0.1;
    EXPECT_NE(CheckSettings(hebb, 3, 10), "");
    EXPECT_EQ(CheckSettings(Covariance(), 3, 10), "");
}

TEST(Covariance, SparseDrawsHaveTheirActivityAndHalfKeepsTheUnbiasedDraws)
{
    Generator a(5, 1), b(5, 1);
    EXPECT_EQ(a.Pattern(100, 0.5), b.Pattern(100));
    const State sparse = Generator(5, 2).Pattern(100000, 0.05);
    double on = 0;
    for (Cell c : sparse) on += c > 0;
    EXPECT_NEAR(on / 100000.0, 0.05, 0.003);
}

// The capacity for sparse patterns: at a = 0.05 a memory of 400 neurons still recalls most of
// 120 patterns (a load of 0.3, past 0.138), its ends a few per cent of the on cells wrong, where
// unbiased patterns in a hebb memory are lost at that load.
TEST(SparseCapacity, PastTheClassicLoadWhereUnbiasedPatternsAreLost)
{
    CapacityOptions options{.neurons = 400, .from = 120, .to = 120, .step = 1, .trials = 3, .noise = 0.1};
    options.activity = 0.05;
    const CapacityRow sparse = CapacityPoint(options, Covariance(), 120);
    EXPECT_GE(sparse.recalled, 0.7);
    EXPECT_GE(sparse.overlap, 0.9);
    EXPECT_LT(sparse.errors, 0.2);
    options.activity = 0.5;
    const CapacityRow unbiased = CapacityPoint(options, Settings{}, 120);
    EXPECT_LT(unbiased.recalled, 0.05);
    EXPECT_NEAR(SparseCapacity(0.05), 1.0 / (2.0 * 0.05 * std::log(20.0)), 1e-12);
}

// The capacity kernel and the memory's own dynamics give the same rows, to the bit: the same
// counts, sums and CovarianceSums, the same draws. Loads on both sides of the capacity, where
// starts fail as well as recall, a threshold of the caller's and ties that turn neurons on or off.
TEST(SparseCapacity, KernelGivesTheMemorysOwnRows)
{
    struct Case {
        std::size_t neurons, count;
        double activity;
        std::optional<double> threshold;
        Tie tie;
    };
    for (const Case& c : {Case{300, 40, 0.1, {}, Tie::keep}, Case{300, 150, 0.05, {}, Tie::keep},
                          Case{256, 60, 0.5, 0.0, Tie::on}, Case{256, 60, 0.5, 0.0, Tie::off}, Case{400, 200, 0.05, 0.3, Tie::keep}}) {
        CapacityOptions options{.neurons = c.neurons, .from = c.count, .to = c.count, .step = 1, .trials = 3, .noise = 0.2};
        options.activity = c.activity;
        Settings settings = Covariance();
        settings.threshold = c.threshold;
        settings.tie = c.tie;
        const CapacityRow kernel = CapacityPoint(options, settings, c.count);
        UseSparseKernels(false);
        const CapacityRow memory = CapacityPoint(options, settings, c.count);
        UseSparseKernels(true);
        SCOPED_TRACE(testing::Message() << "N " << c.neurons << ", P " << c.count << ", a " << c.activity);
        EXPECT_EQ(kernel.recalled, memory.recalled);
        EXPECT_EQ(kernel.stable, memory.stable);
        EXPECT_EQ(kernel.overlap, memory.overlap);
        EXPECT_EQ(kernel.errors, memory.errors);
        EXPECT_GT(kernel.recalled + kernel.errors, 0.0);
    }
}

// Gardner's bound: 2 patterns a neuron and 2 bits a weight for unbiased patterns; for sparser
// ones more patterns (above Tsodyks and Feigel'man's covariance rule, which does not reach it)
// and fewer bits, falling towards 1 / (2 ln 2).
TEST(SparseCapacity, GardnersBoundAndTheEntropy)
{
    EXPECT_NEAR(GardnerCapacity(0.5), 2.0, 1e-9);
    EXPECT_NEAR(GardnerBits(0.5), 2.0, 1e-9);
    for (const auto& [p, bits] : {std::pair{0.5, 1.0}, {0.25, 0.8112781244591328}, {0.05, 0.2863969571159562}, {0.0, 0.0}, {1.0, 0.0}})
        EXPECT_NEAR(BinaryEntropy(p), bits, 1e-12) << p;
    double before = GardnerBits(0.5);
    for (double a : {0.3, 0.1, 0.05, 0.01, 0.001}) {
        const double bits = GardnerBits(a);
        EXPECT_LT(bits, before) << a;
        EXPECT_GT(bits, 1.0 / (2.0 * std::log(2.0))) << a;
        EXPECT_GT(GardnerCapacity(a), SparseCapacity(a)) << a;
        before = bits;
    }
}

// Bits a weight: where every run ends at its pattern, the end tells all of it, load H(a); where
// the ends are far off, much less.
TEST(SparseCapacity, InformationIsTheLoadTimesWhatTheEndsTell)
{
    CapacityOptions options{.neurons = 400, .from = 10, .to = 10, .step = 1, .trials = 2, .noise = 0.1};
    options.activity = 0.1;
    const CapacityRow low = CapacityPoint(options, Covariance(), 10);
    ASSERT_EQ(low.recalled, 1.0);
    EXPECT_NEAR(low.information, 10.0 / 400.0 * BinaryEntropy(0.1), 1e-12);
    const CapacityRow high = CapacityPoint(options, Covariance(), 400);
    EXPECT_LT(high.recalled, 0.05);
    EXPECT_LT(high.information, 0.5 * BinaryEntropy(0.1));
    EXPECT_GE(high.information, 0.0);
}

// The threshold decides what a sparse memory holds: one below every off cell's net input turns
// every cell on, one above every on cell's turns them all off, and neither recalls anything; the
// best of the grid recalls at least as much as any theta on it, the default among them.
TEST(SparseCapacity, TheBestThresholdRecallsMostAndExtremesNothing)
{
    CapacityOptions options{.neurons = 400, .from = 120, .to = 120, .step = 1, .trials = 2, .noise = 0.1};
    options.activity = 0.05;
    Settings settings = Covariance();
    for (double theta : {-1.0, 2.0}) {
        settings.threshold = theta;
        const CapacityRow row = CapacityPoint(options, settings, 120);
        EXPECT_EQ(row.recalled, 0.0) << theta;
        EXPECT_EQ(row.threshold, theta);
    }
    settings.threshold.reset();
    const CapacityRow fixed = CapacityPoint(options, settings, 120);
    EXPECT_DOUBLE_EQ(fixed.threshold, 0.45);
    options.best_threshold = true;
    const CapacityRow best = CapacityPoint(options, settings, 120);
    EXPECT_GE(best.recalled, fixed.recalled);
    const std::vector<double> grid = BestThresholds(0.05);
    ASSERT_EQ(grid.size(), 21u);
    EXPECT_NE(std::find(grid.begin(), grid.end(), best.threshold), grid.end());
    options.best_threshold = false;
    for (double theta : grid) {
        settings.threshold = theta;
        EXPECT_LE(CapacityPoint(options, settings, 120).recalled, best.recalled) << theta;
    }
}
