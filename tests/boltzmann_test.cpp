// The Boltzmann machine: probabilities worked out by hand, the exact sums against a brute-force
// model written here, learning that reaches the optimum, the restricted machine's CD-k on bars and
// stripes, and the 4-2-4 encoder's plan of connections.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

#include "base/parallel.h"
#include "boltzmann/boltzmann.h"

using namespace hopfield;

namespace {

using Patterns = std::vector<std::vector<std::uint8_t>>;

Machine Plain(std::size_t visible, std::size_t hidden, const std::string& plan, std::uint64_t seed = 1)
{
    std::vector<std::uint8_t> connected;
    EXPECT_EQ(ConnectionPlan(plan, visible, hidden, connected), "");
    return NewMachine(visible, hidden, connected, seed);
}

// The mean log-likelihood by brute force: every state's e^-E with the C library's exp.
double BruteLogLikelihood(const Machine& m, const Patterns& patterns)
{
    const std::size_t n = m.Units();
    const auto weight = [&](std::size_t code) {
        double e = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(code >> i & 1u)) continue;
            e += m.biases[i];
            for (std::size_t j = i + 1; j < n; ++j)
                if (code >> j & 1u) e += m.weights[i * n + j];
        }
        return std::exp(e);
    };
    double z = 0.0;
    for (std::size_t code = 0; code < (std::size_t{1} << n); ++code) z += weight(code);
    double sum = 0.0;
    for (const auto& pattern : patterns) {
        std::size_t visible = 0;
        for (std::size_t i = 0; i < m.visible; ++i) visible |= static_cast<std::size_t>(pattern[i]) << i;
        double pv = 0.0;
        for (std::size_t h = 0; h < (std::size_t{1} << m.hidden); ++h) pv += weight(visible | h << m.visible);
        sum += std::log(pv / z);
    }
    return sum / static_cast<double>(patterns.size());
}

// The 14 bars and stripes of 3 x 3: every set of whole columns, and every set of whole rows.
Patterns BarsAndStripes()
{
    Patterns all;
    const auto add = [&](const std::vector<std::uint8_t>& pattern) {
        if (std::find(all.begin(), all.end(), pattern) == all.end()) all.push_back(pattern);
    };
    for (unsigned set = 0; set < 8; ++set) {
        std::vector<std::uint8_t> bars(9), stripes(9);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) {
                bars[r * 3 + c] = static_cast<std::uint8_t>(set >> c & 1u);
                stripes[r * 3 + c] = static_cast<std::uint8_t>(set >> r & 1u);
            }
        add(bars);
        add(stripes);
    }
    return all;
}

}  // namespace

TEST(Boltzmann, TwoUnitsWorkedByHand)
{
    // p(1, 1) = e^(w + b0 + b1) / (1 + e^b0 + e^b1 + e^(w + b0 + b1)).
    Machine m = Plain(2, 0, "all");
    m.weights[1] = m.weights[2] = 1.5;
    m.biases = {-0.5, 0.25};
    const double z = 1.0 + std::exp(-0.5) + std::exp(0.25) + std::exp(1.25);
    EXPECT_NEAR(*LogLikelihood(m, {{1, 1}}), 1.25 - std::log(z), 1e-12);
    EXPECT_NEAR(*LogLikelihood(m, {{0, 0}, {1, 0}}), (-std::log(z) + (-0.5 - std::log(z))) / 2.0, 1e-12);
}

TEST(Boltzmann, ExactSumsAgreeWithBruteForce)
{
    const Patterns patterns = {{1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (const char* plan : {"all", "restricted", "v0:h,v1-2:h0,h:h"}) {
        Machine m = Plain(3, 3, plan, 7);
        for (std::size_t i = 0; i < m.Units() * m.Units(); ++i) m.weights[i] *= 20.0;  // far from 0
        for (std::size_t i = 0; i < m.Units(); ++i) m.biases[i] = 0.1 * static_cast<double>(i) - 0.2;
        EXPECT_NEAR(*LogLikelihood(m, patterns), BruteLogLikelihood(m, patterns), 1e-12) << plan;
    }
}

// A machine of more states than one walk takes (2^14, four pieces, each begun afresh): the same sums
// as the brute-force model, and the same bits on one core as on all, epoch after epoch.
TEST(Boltzmann, ExactSumsInPiecesOnEveryCoreAgree)
{
    const Patterns patterns = {{1, 0, 1, 1, 0, 0, 1}, {0, 1, 1, 0, 1, 1, 0}};
    Machine m = Plain(7, 7, "all", 5);
    for (std::size_t i = 0; i < m.Units() * m.Units(); ++i) m.weights[i] *= 10.0;
    EXPECT_NEAR(*LogLikelihood(m, patterns), BruteLogLikelihood(m, patterns), 1e-9);
    BoltzmannOptions options;
    options.epochs = 3;
    options.rate = 0.5;
    Machine alone = m;
    {
        const OneCoreScope one;
        Train(alone, patterns, options, {});
    }
    Train(m, patterns, options, {});
    EXPECT_EQ(alone.weights, m.weights);
    EXPECT_EQ(alone.biases, m.biases);
}

TEST(Boltzmann, ExactLearningReachesTheOptimum)
{
    // Two patterns, equally likely: the best model gives each 1/2, a log-likelihood of -ln 2.
    const Patterns patterns = {{1, 1, 0}, {0, 0, 1}};
    Machine m = Plain(3, 1, "all");
    BoltzmannOptions options;
    options.epochs = 400;
    options.rate = 1.0;
    std::vector<double> curve;
    Train(m, patterns, options, [&](int, std::optional<double> ll) { curve.push_back(*ll); });
    ASSERT_EQ(curve.size(), 400u);
    EXPECT_GT(curve.back(), -std::log(2.0) - 0.05);
    EXPECT_LT(curve.back(), -std::log(2.0) + 1e-9);
    EXPECT_GT(curve.back(), curve.front());
}

TEST(Boltzmann, ContrastiveDivergenceLearnsBarsAndStripes)
{
    const Patterns patterns = BarsAndStripes();
    ASSERT_EQ(patterns.size(), 14u);
    Machine m = Plain(9, 16, "restricted", 3);
    const double before = *LogLikelihood(m, patterns);
    EXPECT_NEAR(before, -9.0 * std::log(2.0), 0.1);  // nearly the uniform model
    BoltzmannOptions options;
    options.method = Method::cd;
    options.epochs = 1000;  // one update an epoch, from all 14 patterns
    options.rate = 0.5;
    Train(m, patterns, options, {});
    const double after = *LogLikelihood(m, patterns);
    EXPECT_GT(after, before + 2.0);
    EXPECT_LT(after, -std::log(14.0) + 1e-9);
    // The same seed, the same bits.
    Machine again = Plain(9, 16, "restricted", 3);
    Train(again, patterns, options, {});
    EXPECT_EQ(again.weights, m.weights);
}

TEST(Boltzmann, TheEncodersPlanJoinsItsGroupsThroughTheHiddenUnits)
{
    std::vector<std::uint8_t> c;
    ASSERT_EQ(ConnectionPlan("v0-3:h,v4-7:h,h:h", 8, 2, c), "");
    const std::size_t n = 10;
    EXPECT_EQ(c[0 * n + 4], 0);  // group 1 to group 2: none
    EXPECT_EQ(c[0 * n + 1], 0);  // within a group: none
    EXPECT_EQ(c[0 * n + 8], 1);
    EXPECT_EQ(c[7 * n + 9], 1);
    EXPECT_EQ(c[8 * n + 9], 1);
    EXPECT_EQ(c[8 * n + 8], 0);
    for (const char* bad : {"v0-8:h", "v:x", "v3-1:h", "v", "h9:v"}) EXPECT_NE(ConnectionPlan(bad, 8, 2, c), "") << bad;
}

TEST(Boltzmann, SamplingAndTheChecks)
{
    const Patterns patterns = {{1, 1, 0, 0}, {0, 0, 1, 1}};
    Machine m = Plain(4, 2, "all", 5);
    BoltzmannOptions options;
    options.method = Method::sample;
    options.epochs = 150;
    options.rate = 0.5;
    const double before = *LogLikelihood(m, patterns);
    Train(m, patterns, options, {});
    EXPECT_GT(*LogLikelihood(m, patterns), before + 1.0);
    options.method = Method::cd;
    EXPECT_NE(CheckBoltzmann(m, options), "");  // not restricted
    options.method = Method::exact;
    EXPECT_EQ(CheckBoltzmann(m, options), "");
    EXPECT_NE(CheckBoltzmann(Plain(15, 6, "all"), options), "");    // 21 units
    EXPECT_EQ(CheckBoltzmann(Plain(9, 40, "restricted"), options), "");  // visible units alone are summed
}
