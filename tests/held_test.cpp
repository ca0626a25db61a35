// Held notes: hebb's weights beside lambda times the sequence rule's fed by the state delay steps
// back. Each pattern is held for delay + 1 steps and then gives way to the next where lambda is
// above 1; below it the memory stays where it is.
#include <gtest/gtest.h>

#include <cmath>

#include "memory/memory.h"
#include "random_patterns.h"

using namespace hopfield;

namespace {

Settings Held(double lambda, int delay, Update update = Update::sync)
{
    Settings s;
    s.lambda = lambda;
    s.delay = delay;
    s.update = update;
    s.max_steps = 1000;
    return s;
}

std::vector<State> RandomPatterns(std::size_t count, std::size_t n, std::uint64_t seed) { return ::RandomPatterns(count, n, seed, 7); }

// The stored pattern that each state is, -1 for none.
std::vector<int> Played(const std::vector<State>& states, const std::vector<State>& patterns)
{
    std::vector<int> played;
    for (const State& state : states) {
        int which = -1;
        for (std::size_t mu = 0; mu < patterns.size(); ++mu)
            if (state == patterns[mu]) which = static_cast<int>(mu);
        played.push_back(which);
    }
    return played;
}

// The start and the states of the steps after it.
std::vector<State> Steps(const Memory& memory, const State& start, std::size_t steps)
{
    Dynamics dynamics(memory);
    Generator generator(1);
    dynamics.Start(start);
    std::vector<State> states{start};
    for (std::size_t step = 0; step < steps; ++step) {
        dynamics.Step(generator);
        states.push_back(dynamics.Now());
    }
    return states;
}

}  // namespace

// h_i = (sum_j w^hebb_ij s_j + lambda sum_j w^seq_ij s_j) / N while the delayed state is the start.
TEST(HeldNotes, NetInputIsHebbsPlusLambdaTimesTheSequenceRules)
{
    const std::size_t n = 60;
    const std::vector<State> patterns = RandomPatterns(6, n, 5);
    Settings sequence;
    sequence.rule = Rule::sequence;
    const std::vector<double> hebb = Memory(patterns, n, Settings{}).Weights();
    const std::vector<double> forward = Memory(patterns, n, sequence).Weights();
    const Memory memory(patterns, n, Held(1.5, 3));
    Generator draw(11);
    const State state = draw.Pattern(n);
    Dynamics dynamics(memory);
    dynamics.Start(state);
    for (std::size_t i = 0; i < n; ++i) {
        double h = 0.0, s = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            h += hebb[i * n + j] * state[j];
            s += forward[i * n + j] * state[j];
        }
        EXPECT_NEAR(dynamics.NetInput(i), (h + 1.5 * s) / static_cast<double>(n), 1e-12) << "neuron " << i;
    }
}

// Five patterns of 400 neurons played twice round at lambda 2: the start gives way at once (the
// states before it count as the start), then every pattern is held delay + 1 steps, and the run
// ends in the cycle of them all.
TEST(HeldNotes, EachPatternIsHeldDelayPlusOneSteps)
{
    const std::vector<State> patterns = RandomPatterns(5, 400, 3);
    for (const int delay : {1, 2, 4, 8}) {
        const Memory memory(patterns, 400, Held(2.0, delay));
        const auto dwell = static_cast<std::size_t>(delay) + 1;
        const std::vector<int> played = Played(Steps(memory, patterns[0], 10 * dwell), patterns);
        EXPECT_EQ(played[0], 0);
        for (std::size_t step = 1; step < played.size(); ++step)
            EXPECT_EQ(played[step], static_cast<int>((1 + (step - 1) / dwell) % 5)) << "delay " << delay << ", step " << step;
        Generator generator(1);
        const hopfield::Run run = Recall(memory, patterns[0], generator);
        EXPECT_EQ(run.end, End::cycle) << "delay " << delay;
        EXPECT_EQ(run.cycle, 5 * dwell) << "delay " << delay;
    }
}

// The same notes under async and random-order sweeps: every pattern comes in its turn.
TEST(HeldNotes, SweepsPlayThePatternsInOrder)
{
    const std::vector<State> patterns = RandomPatterns(5, 400, 3);
    for (const Update update : {Update::async, Update::random}) {
        const Memory memory(patterns, 400, Held(2.0, 3, update));
        std::vector<int> notes;  // the patterns in the order they come, each once a time it is held
        for (const int mu : Played(Steps(memory, patterns[0], 60), patterns))
            if (mu >= 0 && (notes.empty() || notes.back() != mu)) notes.push_back(mu);
        ASSERT_GE(notes.size(), 10u) << Name(update);
        for (std::size_t k = 0; k < notes.size(); ++k) EXPECT_EQ(notes[k], static_cast<int>(k % 5)) << Name(update) << ", note " << k;
    }
}

// Below the threshold the sequence's push never beats the pattern's own hold: a fixed point, once
// the delayed state has caught up (delay + 1 steps of the same state).
TEST(HeldNotes, BelowTheThresholdThePatternStays)
{
    const std::vector<State> patterns = RandomPatterns(5, 400, 3);
    for (const Update update : {Update::sync, Update::async, Update::random}) {
        const Memory memory(patterns, 400, Held(0.5, 4, update));
        Generator generator(1);
        const hopfield::Run run = Recall(memory, patterns[2], generator);
        EXPECT_EQ(run.end, End::fixed_point) << Name(update);
        EXPECT_EQ(run.states.back(), patterns[2]) << Name(update);
    }
}

// The start's neurons that disagree with the pattern are corrected, and the corrected state is
// held until delay + 1 of the last states are the same: only then is it a fixed point.
TEST(HeldNotes, AFixedPointWaitsForTheDelayedState)
{
    const std::vector<State> patterns = RandomPatterns(5, 400, 3);
    State start = patterns[1];
    for (std::size_t i = 0; i < 20; ++i) start[i] = static_cast<Cell>(-start[i]);
    const Memory memory(patterns, 400, Held(0.5, 4));
    Generator generator(1);
    const hopfield::Run run = Recall(memory, start, generator);
    EXPECT_EQ(run.end, End::fixed_point);
    ASSERT_EQ(run.states.size(), 7u);  // the start, the pattern, then four more steps of it before the step that changes nothing
    for (std::size_t step = 1; step < run.states.size(); ++step) EXPECT_EQ(run.states[step], patterns[1]) << "step " << step;
}

TEST(HeldNotes, HaveNoEnergyAndNeedHebbAndTwoPatterns)
{
    const std::vector<State> patterns = RandomPatterns(3, 30, 1);
    EXPECT_TRUE(std::isnan(Energy(Memory(patterns, 30, Held(2.0, 2)), patterns[0])));
    EXPECT_EQ(CheckSettings(Held(2.0, 2), 2, 30), "");
    EXPECT_NE(CheckSettings(Held(2.0, 2), 1, 30), "");
    Settings storkey = Held(2.0, 2);
    storkey.rule = Rule::storkey;
    EXPECT_NE(CheckSettings(storkey, 3, 30), "");
}
