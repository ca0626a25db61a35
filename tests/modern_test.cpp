// The continuous memory: where one step goes at the two ends of beta and between them, the energy
// that never rises, and its numbers against the formulas computed here another way.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/exact.h"
#include "modern/modern.h"

using namespace hopfield;

namespace {

// Flattens lists of patterns, one after another, into the single run of numbers that ModernMemory
// takes together with the neuron count and beta. Most recall tests then follow one path:
// RecallModern steps from a start, its states and attention weights are recorded, and
// ReadAttention turns the last weights into one, some or all. The order given to Joined is the
// order of the weights, so index 2 means the third pattern. Other tests skip the run and check
// single functions, such as the energy, Exp and BetaLadder, directly.
Reals Joined(const std::vector<Reals>& patterns)
{
    Reals all;
    for (const Reals& x : patterns) all.insert(all.end(), x.begin(), x.end());
    return all;
}

TEST(Modern, TwoOrthogonalPatternsAtLargeBetaOneStepToThePattern)
{
    // The start's products with the two patterns are 2 and -2, a gap of 4, which beta 10 turns
    // into a weight ratio of e^40. The second weight is then about 4e-18, too small to change a 1
    // held as a double, so a single step lands on the first pattern.
    const std::vector<Reals> x = {{1, 1, -1, -1}, {1, -1, 1, -1}};
    const ModernMemory memory(Joined(x), 4, 10.0);
    const Reals start = {-1, 1, -1, -1};  // the first with its first cell flipped
    const ModernRun run = RecallModern(memory, start, 10);
    // An ASSERT, because the next line reads states[1] and must not run on a shorter vector.
    ASSERT_GE(run.states.size(), 2u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(run.states[1][i], x[0][i], 1e-15);
    EXPECT_EQ(run.end, End::fixed_point);
    EXPECT_EQ(run.states.size(), 3u);  // the second step changes nothing
    const Reading reading = ReadAttention(run.attention.back());
    EXPECT_EQ(reading.holds, Holds::one);
    EXPECT_EQ(reading.patterns, std::vector<std::size_t>{0});
}

TEST(Modern, SmallBetaGoesToTheAverageOfAll)
{
    const std::vector<Reals> x = {{1, 1, 1, -1}, {1, -1, -1, -1}, {-1, 1, 0.5, 1}};
    // The products with x[0] are 4, 0 and -0.5, so at this beta the exponents lie within 4.5e-6 of
    // each other and the weights within a few millionths of 1/3. That is what the 1e-5 below
    // allows for.
    const ModernMemory memory(Joined(x), 4, 1e-6);
    const ModernRun run = RecallModern(memory, x[0], 100);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(run.states.back()[i], (x[0][i] + x[1][i] + x[2][i]) / 3.0, 1e-5);
    EXPECT_EQ(ReadAttention(run.attention.back()).holds, Holds::all);
}

TEST(Modern, TwoNearlyEqualPatternsAndAFarOneBlendTheTwo)
{
    Reals a(16);
    for (std::size_t i = 0; i < 16; ++i) a[i] = (i * 7) % 3 == 0 ? 1.0 : -1.0;
    Reals b = a, far = a;
    // One flipped cell of 16 leaves a product of 14 with a, against 16 for a with itself, while
    // the negated copy gives -16.
    b[5] = -b[5];
    for (double& v : far) v = -v;
    // Beta decides the outcome. With far's weight negligible, let u be cell 5 of the state
    // relative to a's value there: a step takes u to tanh(beta u). At 0.5 that at least halves u
    // each time, so it dies out; above 1 there would also be a solution away from 0, and the state
    // could stay nearer one of the two.
    const ModernMemory memory(Joined({a, b, far}), 16, 0.5);
    const ModernRun run = RecallModern(memory, a, 100);
    const Reading reading = ReadAttention(run.attention.back());
    EXPECT_EQ(run.end, End::fixed_point);
    EXPECT_EQ(reading.holds, Holds::some);
    EXPECT_EQ(reading.patterns.size(), 2u);
    // Near the blend the products with a and far are about 15 and -15, so far's weight is roughly
    // e^-15 / 2, or 1.5e-7.
    EXPECT_LT(run.attention.back()[2], 1e-6);
    // Neither wins: the state settles halfway between them, where both match it equally.
    EXPECT_NEAR(run.attention.back()[0], run.attention.back()[1], 1e-6);
    EXPECT_NEAR(run.states.back()[5], 0.0, 1e-6);
}

TEST(Modern, EnergyNeverRises)
{
    std::mt19937_64 random(7);
    // Drawing the logarithm of beta evenly gives small values as much of the trial as large ones;
    // an even draw of beta itself would rarely fall below 1.
    std::uniform_real_distribution<double> value(-1.0, 1.0), log_beta(std::log(0.01), std::log(50.0));
    for (int memory_number = 0; memory_number < 200; ++memory_number) {
        const std::size_t n = 2 + random() % 30, p = 1 + random() % 40;
        Reals patterns(n * p), start(n);
        for (double& v : patterns) v = value(random);
        for (double& v : start) v = value(random);
        const ModernMemory memory(patterns, n, std::exp(log_beta(random)));
        const ModernRun run = RecallModern(memory, start, 50);
        for (std::size_t t = 1; t < run.states.size(); ++t) {
            const double before = ModernEnergy(memory, run.states[t - 1]), after = ModernEnergy(memory, run.states[t]);
            // The slack covers rounding only: it is relative to the energy's size, with a floor of
            // 1 so that it does not vanish for energies near 0.
            EXPECT_LE(after, before + 1e-12 * std::max(1.0, std::fabs(before)))
                << "memory " << memory_number << ", step " << t << ", beta " << memory.Beta();
        }
    }
}

// The same numbers from the formulas in long double with the C library's exp and log.
TEST(Modern, NumbersAgreeWithTheFormulas)
{
    struct Case {
        std::vector<Reals> patterns;
        Reals state;
        double beta;
    };
    const Case cases[] = {
        {{{1, -1, 1}, {-1, -1, 1}}, {0.5, 0, -0.25}, 0.7},
        {{{1, 0.5, -0.5, -1}, {0, 1, 1, 0}, {-1, -1, -1, -1}}, {1, 1, -1, 0}, 3.0},
        {{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}, {0.1, -0.9}, 25.0},
        {{{0.25}}, {-1}, 0.01},
        // values that no float holds exactly, so that the step reads the doubles themselves
        {{{0.1, -0.3, 0.7}, {0.2, 0.9, -0.6}}, {0.3, -0.2, 0.5}, 2.0},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.state.size(), p = c.patterns.size();
        const ModernMemory memory(Joined(c.patterns), n, c.beta);
        std::vector<long double> m(p);
        long double sum = 0, norm = 0, squares = 0;
        for (std::size_t mu = 0; mu < p; ++mu) {
            long double own = 0;
            for (std::size_t i = 0; i < n; ++i) {
                m[mu] += static_cast<long double>(c.patterns[mu][i]) * c.state[i];
                own += static_cast<long double>(c.patterns[mu][i]) * c.patterns[mu][i];
            }
            // The largest exponent in these cases is about 25, so the plain sum cannot overflow
            // and the largest term need not be taken out first.
            sum += std::exp(static_cast<long double>(c.beta) * m[mu]);
            norm = std::max(norm, own);
        }
        for (double v : c.state) squares += static_cast<long double>(v) * v;
        // The last two terms do not depend on the state's direction relative to the patterns; with
        // ln p / beta they keep the energy from falling below 0. For the single pattern 0.25 and
        // state -1 it is 0.25 + 0.5 + 0 + 0.03125 = 0.78125, half the squared distance between
        // them.
        const long double energy = -std::log(sum) / c.beta + squares / 2 + std::log(static_cast<long double>(p)) / c.beta + norm / 2;
        EXPECT_NEAR(ModernEnergy(memory, c.state), static_cast<double>(energy), 1e-13);
        const Reals attention = Attention(memory, c.state), overlaps = ModernOverlaps(memory, c.state);
        const Reals next = Weighed(memory, attention);
        for (std::size_t mu = 0; mu < p; ++mu) {
            const long double weight = std::exp(static_cast<long double>(c.beta) * m[mu]) / sum;
            EXPECT_NEAR(attention[mu], static_cast<double>(weight), 1e-15);
            // m is the plain product, whereas an overlap is divided by the number of neurons.
            EXPECT_NEAR(overlaps[mu], static_cast<double>(m[mu] / n), 1e-15);
        }
        for (std::size_t i = 0; i < n; ++i) {
            long double value = 0;
            for (std::size_t mu = 0; mu < p; ++mu)
                value += std::exp(static_cast<long double>(c.beta) * m[mu]) / sum * c.patterns[mu][i];
            EXPECT_NEAR(next[i], static_cast<double>(value), 1e-15);
        }
    }
}

TEST(Modern, KeepsCellsOrFloatsOnlyWhereTheyHoldEveryValue)
{
    struct Case {
        Reals values;
        std::size_t cells, floats;  // the sizes of the two copies
    };
    // Each case is two patterns of two neurons. At most one narrower copy is kept, and one unfit
    // value is enough to rule it out for the whole memory: 0.5 and -0.0625 are exact floats but
    // not cells, while 0.1 is neither.
    const Case cases[] = {
        {{1, -1, 0, 1}, 4, 0},
        {{1, -1, 0.5, -0.0625}, 0, 4},
        {{1, -1, -0.0, 1}, 0, 4},  // -0 widened from a cell would be +0
        {{1, -1, 0.1, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        const ModernMemory memory(c.values, 2, 1.0);
        EXPECT_EQ(memory.Cells().size(), c.cells);
        EXPECT_EQ(memory.Floats().size(), c.floats);
        if (c.cells) {
            EXPECT_EQ(memory.Cells()[1], -1);
        }
    }
}

TEST(Modern, ExpAgreesWithTheLibraryToTheLastBits)
{
    // The range stays inside the normal doubles. Below about -708.4 results lose bits, and a
    // relative tolerance of under two units of double precision could no longer be met.
    for (double x = -707.5; x < 709.0; x += 0.37) {
        const double expected = std::exp(x);
        EXPECT_NEAR(Exp(x), expected, 4e-16 * expected) << x;
    }
    EXPECT_EQ(Exp(0.0), 1.0);
    // e^-800 is far below the smallest double above 0, so it must come out as exactly 0.
    EXPECT_EQ(Exp(-800.0), 0.0);
}

TEST(Modern, ReadsWhatTheWeightsHold)
{
    struct Case {
        Reals attention;
        Holds holds;
        std::vector<std::size_t> patterns;
    };
    // In the second case 0.095 still counts as held and 0.005 does not. With a single pattern, one
    // takes precedence over all.
    const Case cases[] = {
        {{0.001, 0.995, 0.004}, Holds::one, {1}},
        {{0.6, 0.3, 0.095, 0.005}, Holds::some, {0, 1, 2}},
        {{0.25, 0.25, 0.25, 0.25}, Holds::all, {0, 1, 2, 3}},
        {{1.0}, Holds::one, {0}},
    };
    for (const Case& c : cases) {
        const Reading reading = ReadAttention(c.attention);
        EXPECT_EQ(reading.holds, c.holds);
        EXPECT_EQ(reading.patterns, c.patterns);
    }
}

TEST(Modern, BetaLadderIsLogSpacedAndEndsAtTo)
{
    EXPECT_EQ(BetaLadder(0.25, 4.0, 2.0), (Reals{0.25, 0.5, 1.0, 2.0, 4.0}));
    EXPECT_EQ(BetaLadder(1.0, 1.0, 2.0), (Reals{1.0}));
    // The next value would be 9, past 8.9, so the ladder stops at 3: the upper end appears only
    // when a step lands on it, as 4.0 does above.
    EXPECT_EQ(BetaLadder(1.0, 8.9, 3.0), (Reals{1.0, 3.0}));
}

TEST(Modern, CapacityOfAHundredNeuronsIsFarBeyondTheClassicLimit)
{
    CapacityOptions options;
    options.neurons = 100;
    options.trials = 2;
    options.noise = 0.1;
    const CapacityRow row = ModernCapacityPoint(options, 0.2, 100, 1, 300);
    // Exactly 1.0 leaves no room for a single failed run, so this holds only if the whole sample
    // succeeds.
    EXPECT_EQ(row.recalled, 1.0);
    EXPECT_EQ(row.stable, 1.0);
}

}  // namespace

namespace {

TEST(Modern, SweepGoesFromTheAverageThroughABlendToOnePattern)
{
    Reals a(16);
    for (std::size_t i = 0; i < 16; ++i) a[i] = (i * 7) % 3 == 0 ? 1.0 : -1.0;
    Reals b = a, far = a;
    b[5] = -b[5];
    for (double& v : far) v = -v;
    // At beta 0.001 the exponents lie within 0.016 of 0, so the three weights are close to 1/3. At
    // 50 the product gap of 2 between a and b becomes an exponent gap of 100, and b's weight
    // vanishes.
    const std::vector<BetaPoint> points = SweepBeta(Joined({a, b, far}), 16, a, 0, {0.001, 0.5, 50.0}, 100);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].reading.holds, Holds::all);
    EXPECT_EQ(points[1].reading.holds, Holds::some);
    EXPECT_EQ(points[2].reading.holds, Holds::one);
    EXPECT_NEAR(points[2].distance, 0.0, 1e-12);
    // a and b differ in one cell by 2, |a - b| / sqrt N = 0.5: the blend lies halfway.
    EXPECT_NEAR(points[1].distance, 0.25, 1e-6);
}

}  // namespace
