// Noisy neurons and the phase diagram, against what the theory says where it holds: the load-free
// memory's m = tanh(m / T), the replica-symmetric m(alpha, T) deep in the retrieval phase, and the
// melting of the mixture of three near T = 0.46.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "memory/memory.h"
#include "experiments/phase.h"

using namespace hopfield;

namespace {

// The root of m = tanh(m / T) by plain iteration, from the C library's tanh: an independent answer.
double TanhRoot(double temperature)
{
    double m = 1.0;
    for (int k = 0; k < 100000; ++k) m = std::tanh(m / temperature);
    return m;
}

PhaseOptions Grid(std::size_t neurons, std::vector<double> loads, std::vector<double> temperatures)
{
    PhaseOptions options;
    options.neurons = neurons;
    options.loads = std::move(loads);
    options.temperatures = std::move(temperatures);
    return options;
}

TEST(Theory, SolvesTheEquationsWhereTheyAreWorkedOutByHand)
{
    // alpha = 0: m = tanh(2 m) at T = 0.5 and m = tanh(1.25 m) at T = 0.8; nothing at T >= 1.
    EXPECT_NEAR(TheoryOverlap(0.0, 0.5), 0.9575040, 1e-6);
    EXPECT_NEAR(TheoryOverlap(0.0, 0.8), 0.7104118, 1e-6);
    EXPECT_EQ(TheoryOverlap(0.0, 1.0), 0.0);
    EXPECT_EQ(TheoryOverlap(0.0, 1.3), 0.0);
    // T = 0: m = erf(m / sqrt(2 alpha r)), r = 1 / (1 - C)^2, iterated with the C library's erf.
    EXPECT_NEAR(TheoryOverlap(0.1, 0.0), 0.9979993, 1e-6);
    EXPECT_NEAR(TheoryOverlap(0.13, 0.0), 0.9872119, 1e-6);
    // Past the capacity 0.138 the retrieval solution is gone; and it fades as T rises.
    EXPECT_EQ(TheoryOverlap(0.14, 0.0), 0.0);
    EXPECT_GT(TheoryOverlap(0.05, 0.3), TheoryOverlap(0.05, 0.5));
    EXPECT_EQ(TheoryOverlap(0.05, 0.8), 0.0);
    // A temperature too cold for the nodes stands on the T = 0 limit, continuously.
    EXPECT_NEAR(TheoryOverlap(0.1, 0.001), TheoryOverlap(0.1, 0.0), 1e-9);
    EXPECT_NEAR(TheoryOverlap(0.1, 0.01), TheoryOverlap(0.1, 0.0), 1e-3);
    EXPECT_DOUBLE_EQ(GlassTemperature(0.04), 1.2);
    // An overlap is never above 1, however its sum rounds: every load from 0 to 1, T from 0 to 2.
    for (int a = 0; a <= 100; ++a)
        for (int t = 0; t <= 200; t += 5) EXPECT_LE(TheoryOverlap(a * 0.01, t * 0.01), 1.0) << a * 0.01 << " " << t * 0.01;
}

TEST(Phase, WithoutLoadTheOverlapFollowsTanh)
{
    // P = round(0.0015 * 2000) = 3 patterns: alpha near 0.
    const PhaseOptions options = Grid(2000, {0.0015}, {0.5, 0.8, 1.2});
    const std::vector<PhasePoint> points = PhaseRow(options, Settings{}, 0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].patterns, 3u);
    EXPECT_NEAR(points[0].overlap, TanhRoot(0.5), 0.02);
    EXPECT_NEAR(points[1].overlap, TanhRoot(0.8), 0.03);
    EXPECT_LT(std::fabs(points[2].overlap), 0.05);  // above T = 1 the memory has forgotten
    // The theory at alpha = 0.0015 lies within a hundredth of the load-free curve.
    for (const PhasePoint& p : points) EXPECT_NEAR(p.theory, p.temperature < 1.0 ? TanhRoot(p.temperature) : 0.0, 0.01);
}

TEST(Phase, DeepInTheRetrievalPhaseTheMeasureMeetsTheTheory)
{
    Settings settings;
    settings.seed = 7;
    const std::vector<PhasePoint> points = PhaseRow(Grid(1000, {0.05}, {0.2, 0.4}), settings, 0);
    for (const PhasePoint& p : points) {
        EXPECT_NEAR(p.overlap, p.theory, 0.02) << "T = " << p.temperature;
        EXPECT_LT(p.spread, 0.02);
    }
}

TEST(Phase, APointIsTheSameOnItsOwnAsInAGrid)
{
    const PhaseOptions grid = Grid(200, {0.02, 0.05}, {0.0, 0.6});
    const PhasePoint inside = PhaseRow(grid, Settings{}, 1)[1];
    const PhasePoint alone = PhaseRow(Grid(200, {0.05}, {0.6}), Settings{}, 0)[0];
    EXPECT_EQ(alone.overlap, inside.overlap);
    EXPECT_EQ(alone.spread, inside.spread);
    EXPECT_NE(PhaseRow(grid, Settings{}, 1)[0].overlap, inside.overlap);  // another temperature, other draws
}

// Three random patterns of 1,000 neurons, and a start at their mixture sign(a + b + c).
struct Mixture {
    std::vector<State> patterns;
    State start;
};

Mixture ThreePatterns()
{
    Generator generator(5, 3);
    Mixture m;
    for (int k = 0; k < 3; ++k) m.patterns.push_back(generator.Pattern(1000));
    for (std::size_t i = 0; i < 1000; ++i)
        m.start.push_back(m.patterns[0][i] + m.patterns[1][i] + m.patterns[2][i] > 0 ? 1 : -1);
    return m;
}

std::vector<double> MeanAt(double temperature)
{
    const Mixture m = ThreePatterns();
    Settings settings;
    settings.update = Update::random;
    settings.temperature = temperature;
    settings.max_steps = 200;
    const Memory memory(m.patterns, 1000, settings);
    Generator generator(11);
    const hopfield::Run run = Recall(memory, m.start, generator);
    EXPECT_EQ(run.end, End::step_limit);
    EXPECT_EQ(run.states.size(), 201u);  // a noisy run never ends early
    std::vector<double> mean = MeanOverlaps(memory, run);
    std::sort(mean.begin(), mean.end(), [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    return mean;
}

TEST(Temperature, TheMixtureOfThreeMeltsWhileThePatternsHold)
{
    // Cold: the state stays blended, about half of each pattern.
    const std::vector<double> cold = MeanAt(0.2);
    for (double m : cold) EXPECT_NEAR(std::fabs(m), 0.5, 0.1);
    // Above about 0.46 the mixture melts and the run falls into one pattern, which holds to T = 1.
    const std::vector<double> warm = MeanAt(0.7);
    EXPECT_GT(std::fabs(warm[0]), 0.7);
    EXPECT_LT(std::fabs(warm[1]), 0.3);
}

TEST(Temperature, ZeroIsTheDeterministicDynamics)
{
    const Mixture m = ThreePatterns();
    for (Update update : {Update::sync, Update::async, Update::random}) {
        Settings settings;
        settings.update = update;
        const Memory memory(m.patterns, 1000, settings);
        Generator a(3), b(3);
        const hopfield::Run plain = Recall(memory, m.start, a);
        Dynamics dynamics(memory, 0.0);
        dynamics.Start(m.start);
        std::vector<State> states{m.start};
        for (std::size_t step = 1; step < plain.states.size(); ++step) {
            dynamics.Step(b);
            states.push_back(dynamics.Now());
        }
        EXPECT_EQ(states, plain.states) << Name(update);
    }
}

TEST(Temperature, NetInputIsOnTheScaleOfOneOverN)
{
    // One pattern of four neurons, the state the pattern itself: w_ij = xi_i xi_j / N, so that
    // h_i = xi_i (N - 1) / N for every rule that has the textbook's scale.
    const std::vector<State> one{{1, -1, 1, 1}};
    for (Rule rule : {Rule::hebb, Rule::storkey, Rule::pinv}) {
        Settings settings;
        settings.rule = rule;
        const Memory memory(one, 4, settings);
        Dynamics dynamics(memory, 1.0);
        dynamics.Start(one[0]);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(dynamics.NetInput(i), one[0][i] * 0.75, 1e-12) << Name(rule);
    }
}

}  // namespace
