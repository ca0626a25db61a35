// The perceptron rule: a row worked out by hand, a row no weights can learn, the margin reached,
// and the theory its capacity is read against (Gardner's bound and Cover's count).
#include <gtest/gtest.h>

#include <cmath>

#include "experiments/experiments.h"
#include "memory/memory.h"
#include "random_patterns.h"
#include "rules/perceptron.h"

using namespace hopfield;

namespace {

Settings PerceptronSettings(double margin = 0.0, int epochs = 0)
{
    Settings s;
    s.rule = Rule::perceptron;
    s.margin = margin;
    s.max_epochs = epochs;
    return s;
}

// Three patterns of six cells. Row 0, whose target is +1 in all three, over inputs 1..5:
//   epoch 1: pattern 1 has field 0, corrected: w = (1, 1, -1, -1, -1); pattern 2's field is 1;
//            pattern 3's is -1, corrected: w = (2, 0, -2, 0, 0)
//   epoch 2: pattern 1's field 4; pattern 2's 0, corrected: w = (1, 1, -3, 1, -1); pattern 3's 3
//   epoch 3: fields 5, 5, 3: nothing corrected, done. |w|^2 = 13.
const std::vector<State> kThree = {{1, 1, 1, -1, -1, -1}, {1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 1, 1}};

// Cell 2 is -(cell 0)(cell 1), and so is each cell of the other two: no plane through the origin
// splits any row's four points, so every row is short of the margin after every epoch.
const std::vector<State> kXor = {{1, 1, -1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, -1}};

}  // namespace

TEST(Perceptron, RowWorkedByHand)
{
    const Memory memory(kThree, 6, PerceptronSettings());
    const std::vector<double> w = memory.Weights();
    const double length = std::sqrt(13.0);
    const double want[] = {0.0, 1.0, 1.0, -3.0, 1.0, -1.0};
    for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(w[j], want[j] / length) << j;
    ASSERT_NE(memory.Outcome(), nullptr);
    EXPECT_TRUE(memory.Outcome()->rows_short.empty());
    EXPECT_GE(memory.Outcome()->epochs, 3u);
    EXPECT_FALSE(memory.HasEnergy());
    EXPECT_TRUE(std::isnan(Energy(memory, kThree[0])));
    // Every stored pattern is a fixed point: each row passed each pattern.
    for (const State& xi : kThree) {
        Dynamics dynamics(memory);
        dynamics.Start(xi);
        EXPECT_TRUE(dynamics.IsFixedPoint());
    }
}

TEST(Perceptron, RowsNoWeightsCanLearnAreReportedAfterTheMostEpochs)
{
    const Memory memory(kXor, 3, PerceptronSettings(0.0, 25));
    ASSERT_NE(memory.Outcome(), nullptr);
    EXPECT_EQ(memory.Outcome()->rows_short, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(memory.Outcome()->epochs, 25u);
    EXPECT_EQ(memory.Outcome()->max_epochs, 25u);
}

TEST(Perceptron, EveryPatternsStabilityIsAboveTheMarginAtEveryNeuron)
{
    // Load 0.4, below Gardner's 0.96 at margin 0.5: every row learns, and with rows of length 1 a
    // neuron's net input at a pattern is its stability.
    const std::size_t n = 100, p = 40;
    const std::vector<State> patterns = RandomPatterns(p, n, 7, 0);
    for (double margin : {0.0, 0.5}) {
        const Memory memory(patterns, n, PerceptronSettings(margin));
        ASSERT_TRUE(memory.Outcome()->rows_short.empty()) << margin;
        const std::vector<double> w = memory.Weights();
        for (std::size_t i = 0; i < n; ++i) {
            double length = 0.0;
            for (std::size_t j = 0; j < n; ++j) length += w[i * n + j] * w[i * n + j];
            EXPECT_NEAR(length, 1.0, 1e-12);
            EXPECT_EQ(w[i * n + i], 0.0);
            for (const State& xi : patterns) {
                double h = 0.0;
                for (std::size_t j = 0; j < n; ++j) h += w[i * n + j] * xi[j];
                EXPECT_GT(xi[i] * h, margin - 1e-12) << "neuron " << i << " margin " << margin;
            }
        }
    }
}

TEST(Perceptron, LearnsPastHebbsAndPinvsLoads)
{
    // Load 1.5 at N = 100: past pinv's 1, below Gardner's 2; Cover gives a row a chance of 1.
    const std::size_t n = 100, p = 150;
    const Memory memory(RandomPatterns(p, n, 3, 0), n, PerceptronSettings());
    EXPECT_TRUE(memory.Outcome()->rows_short.empty());
    Dynamics dynamics(memory);
    for (const State& xi : memory.Patterns()) {
        dynamics.Start(xi);
        EXPECT_TRUE(dynamics.IsFixedPoint());
    }
}

TEST(Perceptron, GardnerAndCover)
{
    EXPECT_NEAR(GardnerMargin(0.0), 2.0, 1e-9);
    // 1 / ((1 + k^2) Phi(k) + k phi(k)) at k = 0.5 and 1.
    EXPECT_NEAR(GardnerMargin(0.5), 1.0 / (1.25 * 0.69146246127401312 + 0.5 * 0.35206532676429952), 1e-9);
    EXPECT_NEAR(GardnerMargin(1.0), 1.0 / (2.0 * 0.84134474606854293 + 0.24197072451914337), 1e-9);
    struct Case {
        std::size_t points, dimensions;
        double chance;
    };
    for (const Case& c : {Case{5, 5, 1.0}, {3, 1, 0.25}, {4, 2, 0.5}, {6, 3, 0.5}, {198, 99, 0.5}, {5000, 2500, 0.5}, {4, 1, 0.125}})
        EXPECT_NEAR(CoverSeparable(c.points, c.dimensions), c.chance, 1e-12) << c.points << " in " << c.dimensions;
    // Far past 2N no row can be learned by chance; the terms never overflow on the way.
    EXPECT_LT(CoverSeparable(100000, 1000), 1e-300);
}

TEST(Perceptron, CapacityRowsCountTheRowsLearned)
{
    CapacityOptions options;
    options.neurons = 60;
    options.trials = 2;
    options.noise = 0.05;
    Settings s = PerceptronSettings(0.0, 200);
    const CapacityRow below = CapacityPoint(options, s, 60), past = CapacityPoint(options, s, 180);
    EXPECT_EQ(below.learned, 1.0);
    EXPECT_EQ(below.stable, 1.0);
    EXPECT_LT(past.learned, 0.2);  // load 3, far past 2: Cover's chance is below 0.01
    EXPECT_LT(past.stable, 0.5);
}
