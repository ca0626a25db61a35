// The general memory behind hopfield, on memories small enough to work out by hand, and on random
// ones where a property must hold for every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "kernels/byte_weights.h"
#include "io/cells.h"
#include "example_file.h"
#include "base/exact.h"
#include "experiments/experiments.h"
#include "kernels/kernels.h"
#include "memory/memory.h"
#include "random_patterns.h"
#include "rules/given.h"
#include "rules/pinv.h"
#include "base/parallel.h"

using namespace hopfield;

namespace {

Settings With(Rule rule, Update update = Update::async, Tie tie = Tie::keep, Values values = Values::bipolar)
{
    Settings s;
    s.rule = rule;
    s.update = update;
    s.tie = tie;
    s.values = values;
    return s;
}

std::vector<State> RandomPatterns(std::size_t count, std::size_t n, std::uint64_t seed) { return ::RandomPatterns(count, n, seed, 99); }

}  // namespace

// Two neurons joined by w = -1: synchronous updates flip both at once for ever; asynchronous ones
// change one neuron and settle.
TEST(Dynamics, TwoNeuronsWithNegativeWeight)
{
    const Memory sync({{1, -1}}, 2, With(Rule::hebb, Update::sync));
    EXPECT_EQ(sync.Weights(), (std::vector<double>{0, -1, -1, 0}));
    Generator generator(1);
    const hopfield::Run cycle = Recall(sync, State{1, 1}, generator);
    EXPECT_EQ(cycle.end, End::cycle);
    EXPECT_EQ(cycle.cycle, 2u);
    EXPECT_EQ(cycle.states, (std::vector<State>{{1, 1}, {-1, -1}, {1, 1}}));

    const Memory async({{1, -1}}, 2, With(Rule::hebb, Update::async));
    const hopfield::Run settled = Recall(async, State{1, 1}, generator);
    EXPECT_EQ(settled.end, End::fixed_point);
    EXPECT_EQ(settled.states, (std::vector<State>{{1, 1}, {-1, 1}, {-1, 1}}));
    EXPECT_EQ(Energy(async, State{1, 1}), 1.0);
    EXPECT_EQ(Energy(async, State{-1, 1}), -1.0);
}

// One stored letter: any start within fewer than half of the cells of it falls into it.
TEST(Dynamics, NoisyLetterSettlesOnTheLetter)
{
    const PatternFile letters = Example("letters.cells");
    const State& a = letters.patterns[0];
    for (Update update : {Update::sync, Update::async, Update::random}) {
        const Memory memory({a}, a.size(), With(Rule::hebb, update));
        Generator generator(7);
        State start = a;
        for (std::uint32_t i : generator.Choose(12, a.size())) start[i] = static_cast<Cell>(-start[i]);
        const hopfield::Run run = Recall(memory, start, generator);
        EXPECT_EQ(run.end, End::fixed_point) << Name(update);
        EXPECT_EQ(run.states.back(), a) << Name(update);
        const auto match = FindPattern(memory, run.states.back());
        ASSERT_TRUE(match);
        EXPECT_EQ(match->pattern, 0u);
        EXPECT_FALSE(match->reversed);
        EXPECT_EQ(Overlaps(memory, run.states.back()), std::vector<double>{1.0});
    }
}

// Asynchronous updates with tie keep never raise the energy, whatever the rule.
TEST(Dynamics, EnergyNeverRisesUnderAsyncUpdates)
{
    const std::vector<State> patterns = RandomPatterns(6, 40, 3);
    for (Rule rule : {Rule::hebb, Rule::storkey, Rule::pinv, Rule::dense, Rule::exp}) {
        for (Values values : {Values::bipolar, Values::binary}) {
            if ((rule == Rule::dense || rule == Rule::exp) && values == Values::binary) continue;
            const Memory memory(patterns, 40, With(rule, Update::async, Tie::keep, values));
            Generator generator(11);
            for (int k = 0; k < 30; ++k) {
                const hopfield::Run run = Recall(memory, InValues(generator.Pattern(40), values), generator);
                for (std::size_t t = 1; t < run.states.size(); ++t) {
                    const double before = Energy(memory, run.states[t - 1]), after = Energy(memory, run.states[t]);
                    EXPECT_LE(after, before + 1e-9 * std::fabs(before)) << Name(rule) << " " << Name(values) << " step " << t;
                }
                EXPECT_EQ(run.end, End::fixed_point) << Name(rule);
            }
        }
    }
}

// Storkey's energy is -1/2 sum over i of s_i h_i, each h_i summed along row i of W in increasing
// j: the same bits from the halves of W that its net inputs are taken from, on one core (N = 70,
// three groups) and on two (N = 300, ten groups, the last of 12 rows), for states of -1 and 1 and
// of 0 and 1.
TEST(Dynamics, StorkeyEnergyIsTheRowByRowSum)
{
    for (std::size_t n : {std::size_t{70}, std::size_t{300}}) {
        const std::vector<State> patterns = RandomPatterns(n / 10, n, 6);
        for (Values values : {Values::bipolar, Values::binary}) {
            const Memory memory(patterns, n, With(Rule::storkey, Update::sync, Tie::keep, values));
            const std::vector<double> w = memory.Weights();
            Generator generator(8);
            for (int k = 0; k < 5; ++k) {
                const State state = InValues(generator.Pattern(n), values);
                double sum = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    double h = 0.0;
                    for (std::size_t j = 0; j < n; ++j) {
                        const double term = w[i * n + j] * state[j];
                        h += term;
                    }
                    if (state[i] != 0) sum += state[i] * h;
                }
                EXPECT_EQ(Energy(memory, state), -0.5 * sum) << n << " " << Name(values) << " state " << k;
            }
        }
    }
}

// A recorded run hands over each state's energy, the same bits as Energy gives for that state:
// storkey's from the net inputs where a sync step took them afresh (a start far from any pattern
// changes many neurons at once; one flipped cell, few), the others' from Energy itself. 70
// neurons: storkey's weights in groups of 32, 32 and 6, whose matrix stays symmetric to the bit.
TEST(Dynamics, RecordedEnergiesAreEnergyToTheBit)
{
    const std::size_t n = 70;
    const std::vector<State> patterns = RandomPatterns(8, n, 4);
    const std::vector<double> w = Memory(patterns, n, With(Rule::storkey)).Weights();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(w[i * n + j], w[j * n + i]) << i << "," << j;
    for (Rule rule : {Rule::storkey, Rule::hebb, Rule::pinv})
        for (Update update : {Update::sync, Update::async}) {
            const Memory memory(patterns, n, With(rule, update));
            Generator starts(21);
            for (int k = 0; k < 20; ++k) {
                State start = k % 2 == 0 ? starts.Pattern(n) : patterns[static_cast<std::size_t>(k) % patterns.size()];
                if (k % 2 == 1) start[static_cast<std::size_t>(k)] = static_cast<Cell>(-start[static_cast<std::size_t>(k)]);
                std::size_t kept = 0;
                Generator generator(1);
                Recall(memory, start, generator, [&](std::span<const Cell> state, double energy) {
                    EXPECT_EQ(energy, Energy(memory, state)) << Name(rule) << " " << Name(update) << " start " << k << " state " << kept;
                    ++kept;
                });
                EXPECT_GT(kept, 1u);
            }
        }
}

// F(x) = x^2 gives the same field as hebb, up to a positive factor: the same moves, every step.
TEST(Dynamics, DenseOfDegreeTwoMovesAsHebb)
{
    const std::vector<State> patterns = RandomPatterns(5, 30, 5);
    for (Update update : {Update::sync, Update::async}) {
        for (Tie tie : {Tie::keep, Tie::on, Tie::off}) {
            Settings dense = With(Rule::dense, update, tie);
            dense.degree = 2;
            const Memory a(patterns, 30, With(Rule::hebb, update, tie)), b(patterns, 30, dense);
            Generator starts(13);
            for (int k = 0; k < 40; ++k) {
                const State start = starts.Pattern(30);
                Generator g1(1), g2(1);
                EXPECT_EQ(Recall(a, start, g1).states, Recall(b, start, g2).states) << Name(update) << " " << Name(tie);
            }
        }
    }
}

// Weights of three patterns of five neurons, worked out in exact fractions.
TEST(Learning, StorkeyAndProjectionOfThreePatterns)
{
    const std::vector<State> patterns = {{1, 1, 1, -1, -1}, {1, -1, 1, -1, 1}, {-1, 1, 1, 1, -1}};
    const double storkey[5][5] = {{0, -9. / 125, 7. / 25, -109. / 125, 9. / 125},
                                  {-9. / 125, 0, 33. / 125, 9. / 125, -21. / 25},
                                  {7. / 25, 33. / 125, 0, -7. / 25, -33. / 125},
                                  {-109. / 125, 9. / 125, -7. / 25, 0, -9. / 125},
                                  {9. / 125, -21. / 25, -33. / 125, -9. / 125, 0}};
    const double projection[5][5] = {{0, 0, 0, -0.5, 0}, {0, 0, 0, 0, -0.5}, {0, 0, 0, 0, 0}, {-0.5, 0, 0, 0, 0}, {0, -0.5, 0, 0, 0}};
    const std::vector<double> s = Memory(patterns, 5, With(Rule::storkey)).Weights();
    const std::vector<double> p = Memory(patterns, 5, With(Rule::pinv)).Weights();
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 5; ++j) {
            EXPECT_NEAR(s[i * 5 + j], storkey[i][j], 1e-12) << i << "," << j;
            EXPECT_NEAR(p[i * 5 + j], projection[i][j], 1e-12) << i << "," << j;
        }
}

// The projection rule keeps N - 1 random patterns as fixed points; hebb loses most of them.
TEST(Learning, ProjectionStoresWhereHebbCannot)
{
    const std::size_t n = 32;
    const std::vector<State> patterns = RandomPatterns(n - 1, n, 17);
    const Memory pinv(patterns, n, With(Rule::pinv)), hebb(patterns, n, With(Rule::hebb));
    Dynamics a(pinv), b(hebb);
    std::size_t kept_by_pinv = 0, kept_by_hebb = 0;
    for (const State& xi : patterns) {
        a.Start(xi);
        b.Start(xi);
        kept_by_pinv += a.IsFixedPoint();
        kept_by_hebb += b.IsFixedPoint();
    }
    EXPECT_EQ(kept_by_pinv, n - 1);
    EXPECT_LT(kept_by_hebb, (n - 1) / 4);
}

// A pattern and its reversal are linearly dependent: the pseudo-inverse must take them.
TEST(Learning, ProjectionTakesDependentPatterns)
{
    const std::vector<State> patterns = {{1, 1, -1, -1, 1}, {-1, -1, 1, 1, -1}, {1, -1, 1, -1, 1}};
    const Memory memory(patterns, 5, With(Rule::pinv));
    Dynamics dynamics(memory);
    for (const State& xi : patterns) {
        dynamics.Start(xi);
        EXPECT_TRUE(dynamics.IsFixedPoint());
    }
}

// Independent patterns, enough of them that the factorisation runs in blocks on both cores: the
// inverse times the Gram matrix is the identity, and each w_ii is x_i^T G^-1 x_i as written. Two
// patterns the same make G singular, and the pseudo-inverse still projects (G G^+ G = G). A stop
// asked for beforehand leaves nothing computed.
TEST(Learning, ProjectionFactorisesTheGramMatrix)
{
    const std::size_t n = 400, p = 300;
    std::vector<State> patterns = RandomPatterns(p, n, 5);
    const auto gram = [&](std::size_t a, std::size_t b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += patterns[a][i] * patterns[b][i];
        return sum;
    };
    const auto check = [&](const Projection& learned, double tolerance) {
        ASSERT_EQ(learned.inverse.size(), p * p);
        ASSERT_EQ(learned.diagonal.size(), n);
        // G G^+ G = G, row by row: for independent patterns G^+ G is the identity.
        std::vector<double> g(p * p);
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) g[a * p + b] = gram(a, b);
        double worst = 0.0;
        for (std::size_t a = 0; a < p; a += 7)
            for (std::size_t b = 0; b < p; b += 5) {
                double gg = 0.0;
                for (std::size_t k = 0; k < p; ++k) {
                    double inner = 0.0;
                    for (std::size_t l = 0; l < p; ++l) inner += learned.inverse[k * p + l] * g[l * p + b];
                    gg += g[a * p + k] * inner;
                }
                worst = std::max(worst, std::fabs(gg - g[a * p + b]));
            }
        EXPECT_LT(worst, tolerance);
        for (std::size_t i = 0; i < n; i += 13) {
            double w = 0.0;
            for (std::size_t a = 0; a < p; ++a)
                for (std::size_t b = 0; b < p; ++b) w += patterns[a][i] * learned.inverse[a * p + b] * patterns[b][i];
            EXPECT_NEAR(learned.diagonal[i], w, 1e-9) << i;
        }
    };
    check(LearnProjection(patterns, n), 1e-8);
    patterns[p - 1] = patterns[0];
    check(LearnProjection(patterns, n), 1e-6);
    const std::atomic<bool> stop{true};
    const StopScope scope(stop);
    const Projection stopped = LearnProjection(patterns, n);
    EXPECT_TRUE(stopped.inverse.empty() && stopped.diagonal.empty());
}

// The exp rule on memories where e^(N) overflows a double many times over.
TEST(Learning, ExpRuleNeverOverflows)
{
    const std::size_t n = 4000;
    const std::vector<State> patterns = RandomPatterns(3, n, 23);
    const Memory memory(patterns, n, With(Rule::exp));
    const double energy = Energy(memory, patterns[1]);
    EXPECT_TRUE(std::isfinite(energy));
    EXPECT_NEAR(energy, -4000.0, 1e-6);
    Generator generator(2);
    State start = patterns[1];
    for (std::uint32_t i : generator.Choose(1500, n)) start[i] = static_cast<Cell>(-start[i]);
    const hopfield::Run run = Recall(memory, start, generator);
    EXPECT_EQ(run.states.back(), patterns[1]);
}

TEST(Exact, LogAndExpAgreeWithTheLibraryToTheLastBits)
{
    for (double x : {1.0, 1.5, 2.0, 2.718281828459045, 3.0, 10.0, 1000.0, 1e-5, 123456.789})
        EXPECT_NEAR(Log(x), std::log(x), 4e-16 * std::fabs(std::log(x)) + 1e-300) << x;
    for (std::int64_t k : {0, 1, 2, 5, 37, 100, 700})
        EXPECT_NEAR(ExpMinus(k), std::exp(-static_cast<double>(k)), 2e-15 * std::exp(-static_cast<double>(k))) << k;
    EXPECT_EQ(ExpMinus(5000), 0.0);
    const std::int64_t m[] = {3000, 3000, 10};
    EXPECT_NEAR(LogSumExp(m), 3000.0 + std::log(2.0), 1e-9);
}

// xi e^a terms that cancel exactly give 0 (the tie rule), not a rounding error's sign.
TEST(Exact, ExpFieldCancelsExactly)
{
    const Cell xi[] = {1, -1, 1, -1};
    const std::int64_t same[] = {5, 7, 2, 4};  // a = m - xi s = 6, 6, 3, 3
    EXPECT_EQ(ExpFieldSign(xi, same, -1), 0);
    const std::int64_t apart[] = {5, 6, 2, 4};  // e^6 - e^5 + 0
    EXPECT_EQ(ExpFieldSign(xi, apart, -1), 1);
}

TEST(Classify, MixtureOfThree)
{
    const std::vector<State> patterns = {{1, 1, 1, 1, -1, -1}, {1, -1, 1, -1, 1, -1}, {-1, 1, 1, -1, -1, 1}};
    const Memory memory(patterns, 6, With(Rule::hebb));
    State mixture(6);
    for (std::size_t i = 0; i < 6; ++i) mixture[i] = patterns[0][i] - patterns[1][i] + patterns[2][i] > 0 ? 1 : -1;
    EXPECT_FALSE(FindPattern(memory, mixture));
    const auto found = FindMixture(memory, mixture);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->patterns[0], 0u);
    EXPECT_EQ(found->patterns[1], 1u);
    EXPECT_EQ(found->patterns[2], 2u);
    EXPECT_EQ(found->signs[0] * found->signs[1], -1);
    EXPECT_EQ(found->signs[0] * found->signs[2], 1);
    EXPECT_TRUE(FindPattern(memory, State{-1, 1, -1, 1, -1, 1})->reversed);
}

// The 2-neuron memory's whole state space: two fixed points and one 2-cycle.
TEST(Map, TwoNeurons)
{
    const Memory memory({{1, -1}}, 2, With(Rule::hebb, Update::sync));
    const std::vector<MapEnd> ends = MapStates(memory);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].end, End::cycle);
    EXPECT_EQ(ends[0].cycle, 2u);
    EXPECT_EQ(ends[0].basin, 2u);
    EXPECT_EQ(ends[0].state, (State{-1, -1}));
    EXPECT_EQ(ends[1].state, (State{1, -1}));
    EXPECT_EQ(ends[2].state, (State{-1, 1}));
    EXPECT_EQ(ends[1].basin + ends[2].basin, 2u);
}

// Few runs recall at a load far above the limit, nearly all far below it.
TEST(Capacity, FallsBetweenLowAndHighLoad)
{
    CapacityOptions options;
    options.neurons = 200;
    options.trials = 10;
    options.noise = 0.1;
    const Settings settings = With(Rule::hebb);
    EXPECT_GE(CapacityPoint(options, settings, 5).recalled, 0.98);
    EXPECT_LE(CapacityPoint(options, settings, 40).recalled, 0.2);
    EXPECT_GE(CapacityPoint(options, With(Rule::pinv), 40).stable, 0.99);
}

// A capacity row counted the plain way: each trial's patterns drawn as CapacityPoint documents,
// learned by a Memory, every run by Recall. The experiment may run its trials any faster way, but
// its counts must be these, for every update, tie rule and kind of state.
CapacityRow PlainCapacity(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    const std::size_t n = options.neurons;
    const auto flips = static_cast<std::size_t>(std::round(options.noise * static_cast<double>(n)));
    const Cell off = settings.values == Values::binary ? 0 : -1;
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0;
    for (std::size_t t = 0; t < options.trials; ++t) {
        Generator generator(settings.seed, (std::uint64_t{count} << 20) + t);
        std::vector<State> patterns;
        for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n));
        const Memory memory(patterns, n, settings);
        Dynamics dynamics(memory);
        for (const State& xi : patterns) {
            dynamics.Start(InValues(xi, settings.values));
            stable += dynamics.IsFixedPoint();
        }
        double trial_overlap = 0.0;
        for (const State& xi : patterns) {
            State start = InValues(xi, settings.values);
            for (std::uint32_t i : generator.Choose(flips, n)) start[i] = start[i] > 0 ? off : 1;
            const State end = Bipolar(Recall(memory, start, generator).states.back(), settings.values);
            std::int64_t dot = 0;
            for (std::size_t i = 0; i < n; ++i) dot += xi[i] * end[i];
            recalled += dot == static_cast<std::int64_t>(n);
            trial_overlap += static_cast<double>(dot) / static_cast<double>(n);
        }
        overlap += trial_overlap;
    }
    const double runs = static_cast<double>(count * options.trials);
    return {count, static_cast<double>(count) / static_cast<double>(n), static_cast<double>(recalled) / runs, overlap / runs,
            static_cast<double>(stable) / runs};
}

TEST(Capacity, SameCountsAsPlainRuns)
{
    struct Case {
        std::size_t neurons, count;
        double noise;
        Settings settings;
        bool wanders = false;  // past the capacity: few runs recall, and async runs go on long enough to
                               // be run by columns of W
        std::size_t trials = 6;
    };
    Settings short_runs = With(Rule::hebb, Update::sync);
    short_runs.max_steps = 3;
    Settings short_async = With(Rule::hebb, Update::async, Tie::off);
    short_async.max_steps = 2;
    Settings short_random = With(Rule::hebb, Update::random, Tie::keep, Values::binary);
    short_random.max_steps = 3;
    const Case cases[] = {
        {60, 12, 0.2, With(Rule::hebb, Update::sync)},  // near capacity: long runs, cycles of two
        {60, 12, 0.2, With(Rule::hebb, Update::async)},
        {37, 5, 0.3, With(Rule::hebb, Update::sync, Tie::on)},  // sizes off the 16-wide blocks
        {37, 5, 0.3, With(Rule::hebb, Update::sync, Tie::off)},
        {40, 8, 0.25, With(Rule::hebb, Update::sync, Tie::keep, Values::binary)},
        {40, 8, 0.25, With(Rule::hebb, Update::async, Tie::off, Values::binary)},
        {40, 4, 0.0, With(Rule::hebb, Update::sync)},  // even counts: ties in the net inputs
        {50, 20, 0.3, short_runs},                     // runs cut off by the step limit
        {30, 6, 0.2, With(Rule::hebb, Update::random)},
        {30, 6, 0.2, With(Rule::storkey, Update::sync)},
        // async and random over tie rules and states, below and past the capacity
        {64, 6, 0.2, With(Rule::hebb, Update::async, Tie::on)},
        {64, 8, 0.2, With(Rule::hebb, Update::random, Tie::off)},
        {48, 6, 0.25, With(Rule::hebb, Update::random, Tie::on, Values::binary)},
        {40, 4, 0.0, With(Rule::hebb, Update::random)},  // even counts: ties
        {40, 4, 0.0, With(Rule::hebb, Update::async, Tie::off)},
        {100, 30, 0.2, With(Rule::hebb, Update::async), true},
        {100, 30, 0.2, With(Rule::hebb, Update::async, Tie::on, Values::binary), true},
        {100, 30, 0.2, With(Rule::hebb, Update::random, Tie::off), true},
        {90, 28, 0.3, With(Rule::hebb, Update::random, Tie::keep, Values::binary), true},
        {100, 30, 0.2, short_async, true},  // cut off by the step limit
        {100, 30, 0.2, short_random, true},
        // the lab's largest grid, at the end of its plot, and a memory of 10,000 neurons
        {1024, 200, 0.1, With(Rule::hebb, Update::async), true, 2},
        {1024, 200, 0.1, With(Rule::hebb, Update::random), true, 1},
        {1024, 120, 0.1, With(Rule::hebb, Update::sync), false, 2},
        {10000, 40, 0.1, With(Rule::hebb, Update::sync), false, 1},
        {10000, 40, 0.1, With(Rule::hebb, Update::async), false, 1},
    };
    for (const Case& c : cases) {
        CapacityOptions options;
        options.neurons = c.neurons;
        options.trials = c.trials;
        options.noise = c.noise;
        const CapacityRow fast = CapacityPoint(options, c.settings, c.count);
        const CapacityRow plain = PlainCapacity(options, c.settings, c.count);
        SCOPED_TRACE(std::string(Name(c.settings.update)) + " " + Name(c.settings.tie) + " " + Name(c.settings.values) +
                     " N=" + std::to_string(c.neurons) + " P=" + std::to_string(c.count));
        EXPECT_EQ(fast.recalled, plain.recalled);
        EXPECT_EQ(fast.overlap, plain.overlap);
        EXPECT_EQ(fast.stable, plain.stable);
        if (c.wanders) EXPECT_LT(plain.recalled, 0.5);
        else EXPECT_GT(plain.recalled + plain.stable, 0.0);
    }
}

// The byte path of sync trials (W learned as bytes, net inputs kept by its columns) against the
// same plain runs, on memories small enough to count the plain way, over tie rules, kinds of state,
// step limits, counts of either parity and loads below and past the capacity.
TEST(Capacity, ByteWeightsSameCountsAsPlainRuns)
{
    struct Case {
        std::size_t neurons, count;
        double noise;
        Settings settings;
    };
    Settings short_runs = With(Rule::hebb, Update::sync);
    short_runs.max_steps = 2;
    const Case cases[] = {
        {60, 12, 0.2, With(Rule::hebb, Update::sync)},  // near capacity: long runs, cycles of two
        {61, 13, 0.2, With(Rule::hebb, Update::sync)},  // odd sizes and counts
        {37, 5, 0.3, With(Rule::hebb, Update::sync, Tie::on)},
        {37, 6, 0.3, With(Rule::hebb, Update::sync, Tie::off)},
        {40, 8, 0.25, With(Rule::hebb, Update::sync, Tie::keep, Values::binary)},
        {41, 9, 0.25, With(Rule::hebb, Update::sync, Tie::on, Values::binary)},
        {40, 4, 0.0, With(Rule::hebb, Update::sync)},    // even counts: ties in the net inputs
        {50, 20, 0.3, short_runs},                       // runs cut off by the step limit
        {200, 60, 0.1, With(Rule::hebb, Update::sync)},  // far past the capacity
        {300, 20, 0.1, With(Rule::hebb, Update::sync, Tie::off)},
    };
    UseByteWeightsFrom(1);
    for (const Case& c : cases) {
        CapacityOptions options;
        options.neurons = c.neurons;
        options.trials = 4;
        options.noise = c.noise;
        const CapacityRow bytes = CapacityPoint(options, c.settings, c.count);
        const CapacityRow plain = PlainCapacity(options, c.settings, c.count);
        SCOPED_TRACE(std::string(Name(c.settings.tie)) + " " + Name(c.settings.values) + " N=" + std::to_string(c.neurons) +
                     " P=" + std::to_string(c.count));
        EXPECT_EQ(bytes.recalled, plain.recalled);
        EXPECT_EQ(bytes.overlap, plain.overlap);
        EXPECT_EQ(bytes.stable, plain.stable);
    }
    UseByteWeightsFrom(4097);
}

// W as bytes against w_ij worked out as sums, where every weight fits a byte and where some do
// not: 300 copies of one pattern give w_ij = 300 (b_ij = 150) before the other patterns' terms.
// On every kernel this processor runs.
TEST(ByteWeights, WeightsAndColumnsAreExact)
{
    struct Case {
        std::size_t neurons, patterns, copies;  // the first copies patterns are all the same
    };
    const Case cases[] = {{50, 37, 0}, {33, 300, 0}, {20, 301, 300}, {17, 300, 299}};
    const Vectors was = VectorsInUse();
    for (const Case& c : cases) {
        SCOPED_TRACE("N=" + std::to_string(c.neurons) + " P=" + std::to_string(c.patterns));
        Generator generator(7, c.patterns);
        std::vector<State> xs;
        for (std::size_t mu = 0; mu < c.patterns; ++mu) xs.push_back(mu > 0 && mu < c.copies ? xs[0] : generator.Pattern(c.neurons));
        const std::size_t stride = (c.patterns + 15) / 16 * 16;
        std::vector<std::int16_t> x(c.neurons * stride, 0);
        for (std::size_t i = 0; i < c.neurons; ++i)
            for (std::size_t mu = 0; mu < c.patterns; ++mu) x[i * stride + mu] = xs[mu][i];
        const auto w = [&](std::size_t i, std::size_t j) {
            std::int32_t sum = 0;
            for (const State& xi : xs) sum += xi[i] * xi[j];
            return i == j ? 0 : sum;
        };
        for (Vectors vectors : VectorsAvailable()) {
            UseVectors(vectors);
            const ByteWeights weights(x.data(), c.neurons, stride / 16, c.patterns);
            for (std::size_t i = 0; i < c.neurons; ++i)
                for (std::size_t j = 0; j < c.neurons; ++j) ASSERT_EQ(weights.Weight(i, j), w(i, j)) << i << " " << j;
            EXPECT_EQ(weights.Outside() > 0, c.copies > 0);
            // The columns of 1, 6 and 11 changing neurons (more than one kernel call's worth), by steps of 1 and 2.
            for (std::size_t count = 1; count <= 11; count += 5)
                for (std::int32_t step : {1, 2}) {
                    std::vector<std::uint32_t> neurons;
                    std::vector<std::int8_t> signs;
                    for (std::size_t k = 0; k < count; ++k) {
                        neurons.push_back(static_cast<std::uint32_t>((k * 7 + 3) % c.neurons));
                        signs.push_back(k % 3 == 0 ? std::int8_t{-1} : std::int8_t{1});
                    }
                    std::vector<std::int32_t> h((c.neurons + 15) / 16 * 16, 5);
                    weights.AddColumns(h.data(), neurons.data(), signs.data(), count, step);
                    for (std::size_t i = 0; i < c.neurons; ++i) {
                        std::int32_t want = 5;
                        for (std::size_t k = 0; k < count; ++k) want += step * signs[k] * w(i, neurons[k]);
                        ASSERT_EQ(h[i], want) << "neuron " << i << ", " << count << " columns, step " << step;
                    }
                }
        }
    }
    UseVectors(was);
}

// A map made the plain way: Recall from every start, ends counted in order of their first start.
std::vector<MapEnd> PlainMap(const Memory& memory)
{
    const std::size_t n = memory.Neurons();
    const Values values = memory.Settings().values;
    const auto code = [](const State& s) {
        std::uint64_t c = 0;
        for (std::size_t i = 0; i < s.size(); ++i) c |= std::uint64_t{s[i] > 0} << i;
        return c;
    };
    std::vector<MapEnd> ends;
    Generator unused(0);
    for (std::uint64_t k = 0; k < (std::uint64_t{1} << n); ++k) {
        const hopfield::Run run = Recall(memory, MapStart(k, n, values), unused);
        std::uint64_t end = code(run.states.back());
        for (std::size_t back = 1; back < run.cycle; ++back) end = std::min(end, code(run.states[run.states.size() - 1 - back]));
        const auto same = std::find_if(ends.begin(), ends.end(), [&](const MapEnd& e) {
            return code(e.state) == end && e.end == run.end && e.cycle == run.cycle;
        });
        if (same != ends.end()) ++same->basin;
        else ends.push_back(MapEnd{MapStart(end, n, values), run.end, run.cycle, 1, k});
    }
    std::stable_sort(ends.begin(), ends.end(), [](const MapEnd& a, const MapEnd& b) { return a.basin > b.basin; });
    return ends;
}

TEST(Map, SameEndsAsPlainRuns)
{
    Settings cut_short = With(Rule::hebb, Update::sync);
    cut_short.max_steps = 1;
    const Settings cases[] = {
        With(Rule::hebb, Update::async), With(Rule::hebb, Update::sync),  // sync: cycles of two
        With(Rule::hebb, Update::sync, Tie::on), With(Rule::hebb, Update::async, Tie::off),
        With(Rule::hebb, Update::sync, Tie::keep, Values::binary), With(Rule::hebb, Update::async, Tie::on, Values::binary),
        cut_short,  // runs cut off by the step limit
        With(Rule::pinv, Update::sync),
    };
    for (const std::size_t count : {2u, 3u}) {  // two patterns: ties in the net inputs
        for (const Settings& settings : cases) {
            const Memory memory(RandomPatterns(count, 9, 7), 9, settings);
            const std::vector<MapEnd> ends = MapStates(memory), plain = PlainMap(memory);
            SCOPED_TRACE(std::string(Name(settings.update)) + " " + Name(settings.tie) + " " + Name(settings.values) +
                         " P=" + std::to_string(count));
            ASSERT_EQ(ends.size(), plain.size());
            for (std::size_t e = 0; e < ends.size(); ++e) {
                EXPECT_EQ(ends[e].state, plain[e].state);
                EXPECT_EQ(ends[e].end, plain[e].end);
                EXPECT_EQ(ends[e].cycle, plain[e].cycle);
                EXPECT_EQ(ends[e].basin, plain[e].basin);
                EXPECT_EQ(ends[e].example, plain[e].example);
            }
        }
    }
}

TEST(Random, SameSeedSameRun)
{
    const std::vector<State> patterns = RandomPatterns(8, 50, 29);
    const Memory memory(patterns, 50, With(Rule::hebb, Update::random));
    Generator a(5), b(5), c(6);
    const State start = RandomPatterns(1, 50, 31)[0];
    const hopfield::Run first = Recall(memory, start, a), second = Recall(memory, start, b);
    EXPECT_EQ(first.states, second.states);
    EXPECT_EQ(Generator(5).Choose(5, 100), Generator(5).Choose(5, 100));
    EXPECT_NE(Generator(5).Choose(5, 100), c.Choose(5, 100));
    // PCG32's first outputs for seed 42, stream 54, as its authors publish them.
    Generator reference(42, 54);
    EXPECT_EQ(reference.Next(), 0xa15c02b7u);
    EXPECT_EQ(reference.Next(), 0x7b47f409u);
}

// Weights given, by hand. w_01 = 1, w_10 = -1: neuron 0 follows neuron 1, neuron 1 opposes
// neuron 0, so sync steps from (1, 1) go (1, -1), (-1, -1), (-1, 1) and back: a cycle of 4, and
// no energy, the weights not being symmetric. The same pair made symmetric (w_10 = 1) has the
// energy -s_0 s_1, and an async run from (1, -1) ends with the two cells agreeing at -1.
TEST(GivenWeights, RunAsTheyAreWithAnEnergyWhereSymmetric)
{
    const std::vector<State> patterns = {{1, 1}};
    Settings sync = With(Rule::given, Update::sync);
    const Memory turning(patterns, 2, sync, GivenRule({0.0, 1.0, -1.0, 0.0}, 2));
    Generator generator(1);
    const hopfield::Run cycle = Recall(turning, State{1, 1}, generator);
    EXPECT_EQ(cycle.end, End::cycle);
    EXPECT_EQ(cycle.cycle, 4u);
    EXPECT_EQ(cycle.states[1], (State{1, -1}));
    EXPECT_EQ(cycle.states[2], (State{-1, -1}));
    EXPECT_FALSE(turning.HasEnergy());
    EXPECT_TRUE(std::isnan(Energy(turning, State{1, 1})));
    const Memory pair(patterns, 2, With(Rule::given), GivenRule({0.0, 1.0, 1.0, 0.0}, 2));
    EXPECT_TRUE(pair.HasEnergy());
    EXPECT_EQ(Energy(pair, State{1, -1}), 1.0);
    EXPECT_EQ(Energy(pair, State{-1, -1}), -1.0);
    const hopfield::Run settled = Recall(pair, State{1, -1}, generator);
    EXPECT_EQ(settled.end, End::fixed_point);
    EXPECT_EQ(settled.states.back(), (State{-1, -1}));  // neuron 0 goes first, and takes neuron 1's sign
    EXPECT_EQ(pair.Weights(), (std::vector<double>{0.0, 1.0, 1.0, 0.0}));
}

// Any rule's weights, given back, run as that rule runs them: the same ends, steps and energies.
TEST(GivenWeights, ARulesOwnWeightsGivenBackRunAsTheRule)
{
    const std::size_t n = 60;
    const std::vector<State> patterns = RandomPatterns(6, n, 4);
    for (Rule rule : {Rule::hebb, Rule::storkey, Rule::pinv}) {
        const Memory learned(patterns, n, With(rule));
        const Memory given(patterns, n, With(Rule::given), GivenRule(learned.Weights(), n));
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            Generator g1(seed), g2(seed);
            State start = patterns[seed % patterns.size()];
            for (std::size_t i = 0; i < n; i += 5) start[i] = static_cast<Cell>(-start[i]);
            const hopfield::Run a = Recall(learned, start, g1), b = Recall(given, start, g2);
            EXPECT_EQ(a.states.back(), b.states.back()) << Name(rule) << " seed " << seed;
            EXPECT_EQ(a.states.size(), b.states.size()) << Name(rule) << " seed " << seed;
            EXPECT_NEAR(Energy(learned, a.states.back()), Energy(given, b.states.back()), 1e-9) << Name(rule);
        }
    }
    EXPECT_EQ(CheckGivenWeights(std::vector<double>(4, 0.0), 3), "the weights are 4 values, not 3 x 3");
    EXPECT_EQ(CheckGivenWeights({0.0, NAN, 1.0, 0.0}, 2), "the weight w[0, 1] is not a finite number");
}

// The references a capacity table is read against, by hand. The dense rule's scaling law
// N^(n-1) / (2 (2n-3)!! ln N): at n = 2 it is hebb's N / (2 ln N), 49 / (2 ln 49) = 6.295 for 49
// neurons; at n = 4, 49^3 / (2 x 15 x ln 49) = 117,649 / 116.75 = 1,007.7. The one-step estimate of
// the stable fraction is one half near the load 0.137 for 200 neurons, and 1 with no pattern.
TEST(Capacity, ReferencesOfTheTheory)
{
    EXPECT_NEAR(DenseCapacity(49, 2), 49.0 / (2.0 * std::log(49.0)), 1e-12);
    EXPECT_NEAR(DenseCapacity(49, 2) / 49.0, ReferenceLoads(49)[1], 1e-15);
    EXPECT_NEAR(DenseCapacity(49, 4), 117649.0 / (30.0 * std::log(49.0)), 1e-9);
    EXPECT_TRUE(std::isnan(DenseCapacity(1, 3)));
    EXPECT_EQ(OneStepStable(200, 0), 1.0);
    EXPECT_GT(OneStepStable(200, 27), 0.5);  // load 0.135
    EXPECT_LT(OneStepStable(200, 28), 0.5);  // load 0.140
}
