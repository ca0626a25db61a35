#include "memory/memory.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/exact.h"
#include "base/parallel.h"
#include "kernels/kernels.h"
#include "memory/shared.h"
#include "rules/pinv.h"
#include "rules/storkey.h"

namespace hopfield {

Memory::Memory(std::vector<State> patterns, std::size_t neurons, const Settings& settings, const Learning& learning)
    : neurons_(neurons), settings_(settings)
{
    Store s;
    s.patterns = std::move(patterns);
    const std::size_t p = s.patterns.size();
    s.by_neuron.resize(neurons_ * p);
    for (std::size_t mu = 0; mu < p; ++mu)
        for (std::size_t i = 0; i < neurons_; ++i) s.by_neuron[i * p + mu] = s.patterns[mu][i];

    // A 16-bit product summed in 32 bits is what SIMD units do eight or sixteen at a time.
    s.narrow = settings_.rule == Rule::hebb && neurons_ < 32768 && p * neurons_ < (std::size_t{1} << 31);
    if (s.narrow) {
        s.stride16 = (p + kBlock - 1) / kBlock * kBlock;
        s.by_neuron16.assign(neurons_ * s.stride16, 0);
        for (std::size_t i = 0; i < neurons_; ++i)
            std::copy_n(&s.by_neuron[i * p], p, &s.by_neuron16[i * s.stride16]);
    }
    if (settings_.rule == Rule::storkey) s.weights = Storkey(s.patterns, neurons_, learning);
    if (settings_.rule == Rule::covariance) {
        s.activity = settings_.activity > 0.0 ? settings_.activity : MeanActivity(s.patterns, neurons_);
        s.threshold = settings_.threshold ? *settings_.threshold : DefaultThreshold(s.activity);
        s.covariance = CountTogether(s.patterns, neurons_, s.activity, s.threshold);
    }
    if (settings_.rule == Rule::pinv) {
        s.inverse = GramInverse(s.patterns, neurons_);
        s.diagonal.assign(neurons_, 0.0);
        for (std::size_t i = 0; i < neurons_; ++i) {
            const Cell* xi = &s.by_neuron[i * p];
            double sum = 0.0;
            for (std::size_t mu = 0; mu < p; ++mu)
                for (std::size_t nu = 0; nu < p; ++nu) sum += xi[mu] * s.inverse[mu * p + nu] * xi[nu];
            s.diagonal[i] = sum;
        }
    }
    if (settings_.rule == Rule::sequence || settings_.sequence > 0.0) s.sequence = LearnSequence(s.patterns, neurons_);
    if (settings_.rule == Rule::dense) {
        const std::int64_t n = static_cast<std::int64_t>(neurons_);
        for (std::int64_t m = -n; m <= n; ++m) s.power.push_back(IntegerPower(m, settings_.degree));
    }
    if (!s.weights.empty()) {
        s.tolerance.resize(neurons_);
        for (std::size_t i = 0; i < neurons_; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < neurons_; ++j) sum += std::fabs(s.weights[i * neurons_ + j]);
            s.tolerance[i] = kTieTolerance * sum;
        }
        Group(s.weights, neurons_);
    }
    store_ = std::make_shared<const Store>(std::move(s));
}

const std::vector<State>& Memory::Patterns() const { return store_->patterns; }
double Memory::Activity() const { return store_->activity; }
double Memory::Threshold() const { return store_->threshold; }

Memory Memory::WithDynamics(const Settings& settings) const
{
    Memory memory = *this;
    memory.settings_ = settings;
    memory.settings_.rule = settings_.rule;
    memory.settings_.degree = settings_.degree;
    memory.settings_.sequence = settings_.sequence;
    memory.settings_.delay = settings_.delay;
    memory.settings_.activity = settings_.activity;
    memory.settings_.threshold = settings_.threshold;
    return memory;
}

std::vector<double> Memory::Weights() const
{
    if (!HasWeights()) return {};
    std::vector<double> w(neurons_ * neurons_);
    Weights(w);
    return w;
}

void Memory::Weights(std::span<double> w) const
{
    const Store& s = *store_;
    if (!s.weights.empty()) {
        const std::size_t n = neurons_;
        ParallelFor((n + kGroup - 1) / kGroup, [&](std::size_t g) {
            const std::size_t first = g * kGroup, count = std::min(kGroup, n - first);
            const double* group = &s.weights[first * n];
            for (std::size_t r = 0; r < count; ++r)
                for (std::size_t j = 0; j < n; ++j) w[(first + r) * n + j] = group[j * count + r];
        });
        return;
    }
    if (settings_.rule == Rule::covariance) {
        const std::size_t n = neurons_;
        ParallelFor(n, [&](std::size_t i) {
            for (std::size_t j = 0; j < n; ++j) w[i * n + j] = CovarianceWeight(s.covariance, i, j);
        });
        return;
    }
    if (settings_.rule == Rule::sequence) {
        SequenceWeights(s.patterns, neurons_, w);
        return;
    }
    if (settings_.rule == Rule::pinv) {
        const std::vector<double> projection = ProjectionWeights(s.patterns, neurons_, s.inverse);
        std::copy(projection.begin(), projection.end(), w.begin());
        return;
    }
    // hebb: w_ij = sum over the patterns of xi_i xi_j, diagonal 0: exact sums of integers, so the
    // 16-bit rows' products, a tile of rows at a time on every core, give the same bits.
    const std::size_t n = neurons_, p = s.patterns.size();
    if (s.narrow) {
        // For j >= i, a tile's i's are side by side in row j: the lower triangle is written along
        // its rows, then copied to the upper one a square at a time. (Writing w_ij down a column
        // of the upper triangle would touch a cache line N doubles apart each time.)
        RowProducts(s.by_neuron16.data(), n, s.stride16 / kBlock, [&](std::size_t, std::size_t i, std::size_t j, std::int32_t dot) {
            w[j * n + i] = i == j ? 0.0 : static_cast<double>(dot);
        });
        constexpr std::size_t kSquare = 64;
        const std::size_t squares = (n + kSquare - 1) / kSquare;
        ParallelFor(squares, [&](std::size_t row) {
            for (std::size_t column = row; column < squares; ++column)
                for (std::size_t i = row * kSquare; i < std::min(n, (row + 1) * kSquare); ++i)
                    for (std::size_t j = std::max(i + 1, column * kSquare); j < std::min(n, (column + 1) * kSquare); ++j)
                        w[i * n + j] = w[j * n + i];
        });
        return;
    }
    ParallelFor(n, [&](std::size_t i) {
        for (std::size_t j = 0; j < n; ++j) {
            std::int64_t sum = 0;
            if (i != j)
                for (std::size_t mu = 0; mu < p; ++mu) sum += s.by_neuron[i * p + mu] * s.by_neuron[j * p + mu];
            w[i * n + j] = static_cast<double>(sum);
        }
    });
}

double KeptBytes(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    const double n = static_cast<double>(neurons), p = static_cast<double>(patterns);
    const double blocks = std::ceil(p / static_cast<double>(kBlock)) * static_cast<double>(kBlock);
    double bytes = 2.0 * n * p;  // the patterns, by pattern and by neuron
    switch (settings.rule) {
    case Rule::hebb:
        if (neurons < 32768 && p * n < 2147483648.0) bytes += 2.0 * n * blocks;  // the 16-bit copy
        if (settings.sequence > 0.0) bytes += n * p + 4.0 * n + (settings.delay + 1.0) * n;  // held notes
        break;
    case Rule::storkey: bytes += 8.0 * n * n + 8.0 * n; break;     // W, each row's tolerance
    case Rule::covariance: bytes += 2.0 * n * n; break;            // the counts of cells on together
    case Rule::pinv: bytes += 8.0 * p * p + 8.0 * n; break;     // G, the diagonal
    case Rule::dense: bytes += 16.0 * n; break;                 // m^n for m = -N..N
    case Rule::sequence: bytes += n * p + 4.0 * n; break;       // the next pattern by neuron, the diagonal's terms
    case Rule::exp: break;
    }
    return bytes;
}

double LearningBytes(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    const double n = static_cast<double>(neurons), p = static_cast<double>(patterns);
    if (settings.rule == Rule::storkey) return 16.0 * n;  // the net inputs and the pattern at hand
    if (settings.rule == Rule::covariance) return 4.0 * n * p;  // the patterns' on cells
    if (settings.rule == Rule::pinv) return 34.0 * p * p;  // X^T X, its decomposition, the pseudo-inverse (measured)
    return 0.0;
}

double BytesNeeded(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    // A run's state, next state, order and net inputs.
    return KeptBytes(settings, patterns, neurons) + LearningBytes(settings, patterns, neurons) + 24.0 * static_cast<double>(neurons);
}

std::string CheckSettings(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    if (neurons == 0) return "a memory needs at least one neuron";
    if (settings.max_steps < 0) return "--max-steps must be 0 or more";
    if (Dense(settings.rule) && settings.values == Values::binary)
        return std::string("the ") + Name(settings.rule) + " rule takes bipolar states only (--states bipolar)";
    if (settings.rule == Rule::dense) {
        if (settings.degree < 2) return "--degree must be 2 or more";
        // Every sum the rule forms stays below 2^62: 2 P N^n at the most.
        const double bits = std::log2(2.0 * static_cast<double>(patterns)) +
                            settings.degree * std::log2(static_cast<double>(neurons));
        if (bits > 62.0)
            return "--degree " + std::to_string(settings.degree) + " is too large for " + std::to_string(patterns) +
                   " patterns of " + std::to_string(neurons) + " neurons (F(x) = x^n would overflow); use a lower degree or --rule exp";
    }
    if (settings.temperature > 0.0 && (Dense(settings.rule)))
        return std::string("--temperature does not go with the ") + Name(settings.rule) +
               " rule: noisy neurons are the hebb, storkey and pinv rules', whose net input sets the odds";
    if (settings.sequence > 0.0) {
        if (settings.rule != Rule::hebb) return "--sequence holds notes with hebb's weights: give --rule hebb with it";
        if (settings.sequence > 1000.0) return "--sequence must be at most 1000";
        if (settings.delay < 1 || settings.delay > 10000) return "--delay must be a whole number from 1 to 10000";
        if (patterns < 2) return "--sequence needs 2 patterns or more: a sequence of one pattern holds it for ever";
    }
    if (settings.rule == Rule::covariance) {
        if (settings.values != Values::binary) return "the covariance rule runs 0/1 states (--states binary)";
        if (!(settings.activity >= 0.0 && settings.activity < 1.0)) return "--activity must be above 0 and below 1";
        if (patterns > kCovarianceMostPatterns) return "the covariance rule holds at most 65535 patterns: it counts the cells on together in 16 bits";
    }
    if (settings.threshold && settings.rule != Rule::covariance)
        return "--threshold is the covariance rule's: a neuron of its 0/1 states is on where its net input is above it";
    if (settings.rule == Rule::sequence && patterns < 2)
        return "the sequence rule needs 2 patterns or more: one pattern that leads to itself is a fixed point (--rule hebb)";
    if (neurons > 0xFFFFFFFFu) return "too many neurons";
    return {};
}

}  // namespace hopfield
