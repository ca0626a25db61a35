// What is done to learned weights: clipped to their signs times one scale, and connections thinned
// by a draw that is the same for every rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "experiments/experiments.h"
#include "memory/memory.h"
#include "random_patterns.h"

using namespace hopfield;

namespace {

// Everything but the rule stays at its default, except that covariance is paired with binary cell
// values. Tests change single fields on top of this, so two memories built from it differ only in
// what a test sets.
Settings RuleSettings(Rule rule)
{
    Settings s;
    s.rule = rule;
    if (rule == Rule::covariance) s.values = Values::binary;
    return s;
}

const Rule kMatrixRules[] = {Rule::hebb, Rule::storkey, Rule::pinv, Rule::perceptron, Rule::covariance};

}  // namespace

TEST(Clip, EachWeightIsItsSignTimesTheWeightsMeanSize)
{
    const std::size_t n = 40;
    const std::vector<State> patterns = RandomPatterns(6, n, 5, 0);
    for (const Rule rule : kMatrixRules) {
        Settings s = RuleSettings(rule);
        const std::vector<double> learned = Memory(patterns, n, s).Weights();
        s.clip = true;
        // Same patterns and settings but for the clip flag, so any difference from learned comes
        // from clipping alone.
        const std::vector<double> clipped = Memory(patterns, n, s).Weights();
        // The mean size is taken over the n * (n - 1) = 1560 weights off the diagonal; counting
        // the 40 diagonal places too would give a different scale.
        double size = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (i != j) size += std::fabs(learned[i * n + j]);
        size /= static_cast<double>(n * (n - 1));
        // With a size of 0 the loop below would expect only zeros and prove nothing.
        ASSERT_GT(size, 0.0) << Name(rule);
        for (std::size_t k = 0; k < n * n; ++k) {
            // A learned weight of exactly 0 has sign 0 and must stay 0. The comparison is exact,
            // so the sum above has to round as the library's own does; adding in another order
            // could change the last bit.
            const double sign = learned[k] > 0.0 ? 1.0 : learned[k] < 0.0 ? -1.0 : 0.0;
            ASSERT_EQ(clipped[k], sign * size) << Name(rule) << " at " << k / n << ", " << k % n;
        }
    }
}

TEST(Clip, HebbsClippedMemoryStillLowersItsEnergyAndRecallsAtLowLoad)
{
    const std::size_t n = 200;
    Settings s = RuleSettings(Rule::hebb);
    s.clip = true;
    const Memory memory(RandomPatterns(8, n, 2, 0), n, s);
    ASSERT_TRUE(memory.HasEnergy());
    Generator generator(9);
    State start = memory.Patterns()[3];
    // Negating a cell flips it because hebb's cells are +-1 here. start is a copy, so the stored
    // pattern stays intact for the last check.
    for (std::uint32_t i : generator.Choose(20, n)) start[i] = static_cast<Cell>(-start[i]);
    const hopfield::Run run = Recall(memory, start, generator);
    // Infinity lets the first state pass whatever its energy; after that each state is held to the
    // one before it, with 1e-9 for rounding.
    double last = std::numeric_limits<double>::infinity();
    for (const State& state : run.states) {
        const double energy = Energy(memory, state);
        EXPECT_LE(energy, last + 1e-9);
        last = energy;
    }
    EXPECT_EQ(run.states.back(), memory.Patterns()[3]);
}

TEST(Clip, HebbsCapacityFallsBelowTheUnclipped)
{
    CapacityOptions options;
    options.neurons = 400;
    options.trials = 10;
    options.noise = 0.0;
    Settings s = RuleSettings(Rule::hebb);
    s.update = Update::sync;
    const CapacityRow plain = CapacityPoint(options, s, 44);  // a load of 0.11
    s.clip = true;
    const CapacityRow clipped = CapacityPoint(options, s, 44);
    EXPECT_GT(plain.overlap, 0.99);
    // The margin is absolute: if plain.stable were 0.95, the clipped value would have to be under
    // 0.75.
    EXPECT_LT(clipped.stable, plain.stable - 0.2);
    // Clipping is still on here, so this shows that the drop above comes with the load: 16 / 400
    // is within what clipped weights can hold.
    EXPECT_GT(CapacityPoint(options, s, 16).stable, 0.95);  // 0.04, well below 0.10
}

TEST(Dilute, EveryRuleLosesTheSameConnections)
{
    const std::size_t n = 30;
    const std::vector<State> patterns = RandomPatterns(5, n, 4, 0);
    for (const Dilution dilution : {Dilution::symmetric, Dilution::asymmetric}) {
        // hebb's weights off the diagonal are odd sums of five +-1s, never 0: its zeros are the draw.
        Settings s = RuleSettings(Rule::hebb);
        s.connections = 0.3;
        s.dilution = dilution;
        s.seed = 17;
        const std::vector<double> hebb = Memory(patterns, n, s).Weights();
        std::vector<char> kept(n * n);
        for (std::size_t k = 0; k < n * n; ++k) kept[k] = hebb[k] != 0.0;
        for (const Rule rule : kMatrixRules) {
            // The copy carries the connections, dilution and seed over, so only the rule and its
            // values change and the draw must match hebb's.
            Settings own = s;
            own.rule = rule;
            own.values = RuleSettings(rule).values;
            const std::vector<double> learned = Memory(patterns, n, RuleSettings(rule)).Weights();
            const std::vector<double> w = Memory(patterns, n, own).Weights();
            for (std::size_t k = 0; k < n * n; ++k) {
                // The check runs one way: a dropped place must be 0, but a kept one may also be 0
                // if the rule learned that. Exact equality below also means kept weights aren't
                // rescaled for the lost ones.
                if (!kept[k]) {
                    ASSERT_EQ(w[k], 0.0) << Name(rule) << " at " << k / n << ", " << k % n;
                } else if (rule != Rule::perceptron) {
                    // A kept weight is as learned; the perceptron learns with the inputs it keeps.
                    ASSERT_EQ(w[k], learned[k]) << Name(rule) << " at " << k / n << ", " << k % n;
                }
            }
        }
        // Symmetric dilution keeps pairs; asymmetric does not; about 0.3 of them either way.
        std::size_t count = 0, paired = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                count += kept[i * n + j] != 0;
                // Two directions agree when both are kept or both dropped, and each pair is
                // counted from both ends, so full symmetry gives 30 * 29 = 870. Independent draws
                // at 0.3 would agree about 0.09 + 0.49 = 0.58 of the time, near 505.
                paired += kept[i * n + j] == kept[j * n + i];
            }
        EXPECT_NEAR(static_cast<double>(count) / (n * (n - 1)), 0.3, 0.05);
        if (dilution == Dilution::symmetric) {
            EXPECT_EQ(paired, n * (n - 1));
        } else {
            EXPECT_LT(paired, n * (n - 1));
        }
    }
}

TEST(Dilute, ThePerceptronLearnsWithTheConnectionsItKeeps)
{
    // Each row keeps about 0.5 (N - 1) = 30 inputs: 20 patterns are below 2 a kept input, so every
    // row learns them all, and every pattern is a fixed point of the thinned memory.
    const std::size_t n = 61;
    Settings s = RuleSettings(Rule::perceptron);
    s.connections = 0.5;
    s.dilution = Dilution::asymmetric;
    const Memory memory(RandomPatterns(20, n, 8, 0), n, s);
    EXPECT_TRUE(memory.Outcome()->rows_short.empty());
    Dynamics dynamics(memory);
    for (const State& xi : memory.Patterns()) {
        dynamics.Start(xi);
        EXPECT_TRUE(dynamics.IsFixedPoint());
    }
}

TEST(Dilute, AsymmetricWeightsHaveNoEnergyAndADifferentSeedDrawsOthers)
{
    const std::size_t n = 30;
    const std::vector<State> patterns = RandomPatterns(3, n, 6, 0);
    Settings s = RuleSettings(Rule::hebb);
    s.connections = 0.5;
    // Dilution is left at its default here, and having an energy depends on that default being the
    // symmetric kind.
    EXPECT_TRUE(Memory(patterns, n, s).HasEnergy());
    const std::vector<double> one = Memory(patterns, n, s).Weights();
    // This relies on the default seed not being 2; otherwise both memories would be the same.
    s.seed = 2;
    EXPECT_NE(Memory(patterns, n, s).Weights(), one);
    s.dilution = Dilution::asymmetric;
    const Memory asymmetric(patterns, n, s);
    EXPECT_FALSE(asymmetric.HasEnergy());
    // NaN compares unequal even to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(Energy(asymmetric, patterns[0])));
}
