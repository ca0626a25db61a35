// The sequence rule: asymmetric weights that carry each stored pattern into the next, on a cycle
// small enough to work out by hand and on random patterns that sync updates must play in order.
#include <gtest/gtest.h>

#include <cmath>

#include "experiments/experiments.h"
#include "kernels/kernels.h"
#include "memory/memory.h"
#include "random_patterns.h"

using namespace hopfield;

namespace {

Settings Sequence(Update update = Update::sync)
{
    Settings s;
    s.rule = Rule::sequence;
    s.update = update;
    return s;
}

std::vector<State> RandomPatterns(std::size_t count, std::size_t n, std::uint64_t seed) { return ::RandomPatterns(count, n, seed, 7); }

// Three patterns of three neurons, 1 -> 2 -> 3 -> 1. Worked out by hand:
//   W = xi2 xi1^T + xi3 xi2^T + xi1 xi3^T, less its diagonal.
const std::vector<State> kCycle = {{1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};

}  // namespace

TEST(Sequence, WeightsAreEachPatternIntoTheNextSummed)
{
    const Memory memory(kCycle, 3, Sequence());
    const std::vector<double> expected = {0, 3, -1,   // row 0: from neurons 0, 1, 2 into 0
                                          -1, 0, 3,   //
                                          3, -1, 0};  // not symmetric: w_01 = 3, w_10 = -1
    EXPECT_EQ(memory.Weights(), expected);
}

TEST(Sequence, SyncUpdatesCarryEachPatternIntoTheNext)
{
    const Memory memory(kCycle, 3, Sequence());
    Dynamics dynamics(memory);
    Generator generator(1);
    dynamics.Start(kCycle[0]);
    for (std::size_t step = 1; step <= 6; ++step) {
        dynamics.Step(generator);
        EXPECT_EQ(dynamics.Now(), kCycle[step % 3]) << "step " << step;
    }
}

TEST(Sequence, FivePatternsPlayedThroughTwiceEndInACycleOfFive)
{
    const std::vector<State> patterns = RandomPatterns(5, 400, 3);
    const Memory memory(patterns, 400, Sequence());
    Dynamics dynamics(memory);
    Generator generator(1);
    dynamics.Start(patterns[2]);
    for (std::size_t step = 1; step <= 10; ++step) {
        dynamics.Step(generator);
        EXPECT_EQ(dynamics.Now(), patterns[(2 + step) % 5]) << "step " << step;
    }
    const hopfield::Run run = Recall(memory, patterns[2], generator);
    EXPECT_EQ(run.end, End::cycle);
    EXPECT_EQ(run.cycle, 5u);
    ASSERT_EQ(run.states.size(), 6u);  // the start, then one state a step until the start comes back
    for (std::size_t step = 0; step < run.states.size(); ++step) EXPECT_EQ(run.states[step], patterns[(2 + step) % 5]);
}

TEST(Sequence, NetInputIsTheWeightsTimesTheStateOverN)
{
    const std::size_t n = 60;
    const std::vector<State> patterns = RandomPatterns(7, n, 5);
    const Memory memory(patterns, n, Sequence());
    const std::vector<double> w = memory.Weights();
    Generator draw(11);
    const State state = draw.Pattern(n);
    Dynamics dynamics(memory);
    dynamics.Start(state);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) sum += w[i * n + j] * state[j];
        EXPECT_EQ(dynamics.NetInput(i), sum / static_cast<double>(n)) << "neuron " << i;
    }
}

TEST(Sequence, HasNoEnergy)
{
    const Memory memory(kCycle, 3, Sequence());
    EXPECT_FALSE(memory.HasEnergy());
    EXPECT_TRUE(std::isnan(Energy(memory, kCycle[0])));
    Settings hebb;
    EXPECT_TRUE(Memory(kCycle, 3, hebb).HasEnergy());
}

TEST(Sequence, NeedsTwoPatterns)
{
    EXPECT_NE(CheckSettings(Sequence(), 1, 9), "");
    EXPECT_EQ(CheckSettings(Sequence(), 2, 9), "");
}

// The capacity's trials by the kernels and by the memory's own dynamics: every count the same, for
// both kinds of states and every tie rule, from loads where the cycle is kept to where it is lost.
TEST(SequenceCapacity, KernelsCountAsTheMemorysOwnDynamics)
{
    // Every kind of vectors this processor has (AVX-512 runs the steps on bits, the others by
    // 16-bit products), sizes with part of a word and part of a block left over and without.
    const Vectors in_use = VectorsInUse();
    for (const Vectors vectors : VectorsAvailable())
        for (const std::size_t neurons : {90u, 128u})
            for (const Values values : {Values::bipolar, Values::binary})
                for (const Tie tie : {Tie::keep, Tie::on, Tie::off}) {
                    UseVectors(vectors);
                    Settings settings = Sequence();
                    settings.values = values;
                    settings.tie = tie;
                    const CapacityOptions options{.neurons = neurons, .from = 2, .to = 40, .step = 1, .trials = 3, .noise = 0.1};
                    for (const std::size_t count : {2u, 5u, 12u, 25u, 40u}) {
                        UseSequenceKernels(true);
                        const CapacityRow fast = CapacityPoint(options, settings, count);
                        UseSequenceKernels(false);
                        const CapacityRow plain = CapacityPoint(options, settings, count);
                        UseSequenceKernels(true);
                        EXPECT_EQ(fast.recalled, plain.recalled) << count << " patterns of " << neurons;
                        EXPECT_EQ(fast.overlap, plain.overlap) << count << " patterns of " << neurons;
                        EXPECT_EQ(fast.stable, plain.stable) << count << " patterns of " << neurons;
                    }
                }
    UseVectors(in_use);
}

// Far below 0.269 N every cycle is played whole; far above none is.
TEST(SequenceCapacity, KeptFarBelowTheTheorysLoadAndLostFarAbove)
{
    const CapacityOptions options{.neurons = 400, .from = 2, .to = 200, .step = 1, .trials = 4, .noise = 0.1};
    const CapacityRow below = CapacityPoint(options, Sequence(), 20);  // load 0.05
    EXPECT_EQ(below.recalled, 1.0);
    EXPECT_EQ(below.overlap, 1.0);
    EXPECT_EQ(below.stable, 1.0);
    const CapacityRow above = CapacityPoint(options, Sequence(), 200);  // load 0.5
    EXPECT_EQ(above.recalled, 0.0);
    EXPECT_LT(std::fabs(above.overlap), 0.2);
}
