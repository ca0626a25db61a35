#include "network.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "exact.h"
#include "kernels.h"
#include "parallel.h"

namespace hopfield {

namespace {

// A real net input within this fraction of the size of its terms (storkey: the sum of its row's
// absolute weights; pinv: the sum of the absolute terms it adds up) is taken as exactly 0: these
// rules' numbers carry rounding, and a net input that is 0 in exact arithmetic must meet the tie
// rule, not the sign of its rounding error.
constexpr double kTieTolerance = 1e-9;

bool Dense(Rule rule) { return rule == Rule::dense || rule == Rule::exp; }

Cell OnValue() { return 1; }
Cell OffValue(Values values) { return values == Values::binary ? 0 : -1; }

std::vector<double> Storkey(const std::vector<State>& patterns, std::size_t n, const Memory::Learning& learning)
{
    std::vector<double> w(n * n, 0.0);
    std::vector<double> h(n), xi(n);
    const double size = static_cast<double>(n);
    for (std::size_t mu = 0; mu < patterns.size(); ++mu) {
        if (learning) learning(mu);
        const State& pattern = patterns[mu];
        std::copy(pattern.begin(), pattern.end(), xi.begin());
        // h_i = sum over k of w_ik xi_k; with w_ii = 0, h_ij = h_i - w_ij xi_j.
        ParallelFor(n, [&](std::size_t i) {
            double sum = 0.0;
            const double* row = &w[i * n];
            for (std::size_t k = 0; k < n; ++k) sum += row[k] * xi[k];
            h[i] = sum;
        });
        // Row by row, in place: row i reads only its own old weights and h. The two corrections
        // are added before they are subtracted, and addition commutes, so w_ij and w_ji come out
        // equal to the bit.
        ParallelFor(n, [&](std::size_t i) {
            double* row = &w[i * n];
            const double xi_i = xi[i], h_i = h[i];
            for (std::size_t j = 0; j < n; ++j) {
                const double wij = row[j];
                const double hij = h_i - wij * xi[j];
                const double hji = h[j] - wij * xi_i;
                row[j] = wij + (xi_i * xi[j] - (xi_i * hji + hij * xi[j])) / size;
            }
            row[i] = 0.0;
        });
    }
    return w;
}

// Storkey's weights, learned row after row, put in groups of kGroup rows (kernels.h) in place: a
// group's rows are the same stretch of memory in either form, so one group at a time is copied.
void Group(std::vector<double>& w, std::size_t n)
{
    std::vector<double> rows(kGroup * n);
    for (std::size_t first = 0; first < n; first += kGroup) {
        const std::size_t count = std::min(kGroup, n - first);
        double* group = &w[first * n];
        std::copy_n(group, count * n, rows.begin());
        for (std::size_t r = 0; r < count; ++r)
            for (std::size_t j = 0; j < n; ++j) group[j * count + r] = rows[r * n + j];
    }
}

// h[i] = the sum over j, in increasing j, of w_ij s_j, for each of the n rows of w (in groups): the
// bits of that loop row by row. The groups run on every core.
void RowsTimes(const double* w, std::size_t n, std::span<const Cell> s, double* h)
{
    ParallelFor((n + kGroup - 1) / kGroup, [&](std::size_t g) {
        const std::size_t first = g * kGroup;
        GroupTimes(w + first * n, std::min(kGroup, n - first), n, s.data(), h + first);
    });
}

// -1/2 sum over i of s_i h_i, h the state's net inputs, in increasing i.
double StorkeyEnergy(std::span<const Cell> state, const double* h)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < state.size(); ++i)
        if (state[i] != 0) sum += state[i] * h[i];
    return -0.5 * sum;
}

}  // namespace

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

// ------------------------------------------------------------------------------------------------

Dynamics::Dynamics(const Memory& memory) : Dynamics(memory, memory.settings_.temperature) {}

Dynamics::Dynamics(const Memory& memory, double temperature)
    : memory_(memory), patterns_(memory.store_->patterns.size()), temperature_(temperature)
{
    const std::size_t n = memory_.neurons_;
    state_.resize(n);
    next_.resize(n);
    order_.resize(n);
    if (memory_.store_->narrow) overlaps16_.resize(memory_.store_->stride16);
    else if (memory_.settings_.rule == Rule::covariance) covariance_.together.resize(n);
    else if (memory_.store_->weights.empty()) overlaps_.resize(patterns_);
    else net_.resize(n);
    if (memory_.settings_.rule == Rule::pinv) field_.resize(patterns_);
    held_ = memory_.settings_.rule == Rule::hebb && memory_.settings_.sequence > 0.0;
    if (held_) {
        lambda_units_ = std::llround(memory_.settings_.sequence * 1e6);
        past_.assign(static_cast<std::size_t>(memory_.settings_.delay) + 1, State(n));
        delayed_overlaps_.resize(patterns_);
    }
}

void Dynamics::Start(std::span<const Cell> state)
{
    const std::size_t n = memory_.neurons_;
    std::copy(state.begin(), state.end(), state_.begin());
    for (State& past : past_) std::copy(state.begin(), state.end(), past.begin());
    oldest_ = 0;
    if (memory_.store_->narrow) {
        // X^T s, a row of X for each neuron that is not 0: |X^T s| <= N < 2^15 at every stage.
        std::fill(overlaps16_.begin(), overlaps16_.end(), std::int16_t{0});
        const std::size_t stride = memory_.store_->stride16;
        for (std::size_t i = 0; i < n; ++i)
            if (state_[i] != 0) AddScaled16(overlaps16_.data(), &memory_.store_->by_neuron16[i * stride], state_[i], stride / kBlock);
    } else if (memory_.settings_.rule == Rule::covariance) {
        SumCovariance(memory_.store_->covariance, state_, covariance_);
    } else if (memory_.store_->weights.empty()) {
        for (std::size_t mu = 0; mu < patterns_; ++mu) {
            const State& xi = memory_.store_->patterns[mu];
            std::int32_t sum = 0;  // |sum| <= N < 2^32 / 2
            for (std::size_t i = 0; i < n; ++i) sum += xi[i] * state_[i];
            overlaps_[mu] = sum;
        }
        field_stale_ = true;
    } else {
        RowsTimes(memory_.store_->weights.data(), n, state_, net_.data());
        net_fresh_ = true;
    }
    Delay();
}

Cell Dynamics::Decide(std::size_t i) const
{
    const Settings& settings = memory_.settings_;
    const Cell* xi = &memory_.store_->by_neuron[i * patterns_];
    const Cell s = state_[i];
    int sign = 0;
    switch (settings.rule) {
    case Rule::hebb: {
        // sum over j != i of w_ij s_j = sum over mu of xi_i (xi . s - xi_i s_i)
        if (memory_.store_->narrow) {
            const std::size_t stride = memory_.store_->stride16;
            const std::int32_t h = -static_cast<std::int32_t>(patterns_) * s +
                                   Dot16(&memory_.store_->by_neuron16[i * stride], overlaps16_.data(), stride / kBlock);
            sign = held_ ? HeldSign(i, h) : (h > 0) - (h < 0);
            break;
        }
        std::int64_t h = -static_cast<std::int64_t>(patterns_) * s;
        for (std::size_t mu = 0; mu < patterns_; ++mu) h += xi[mu] * overlaps_[mu];
        sign = held_ ? HeldSign(i, h) : (h > 0) - (h < 0);
        break;
    }
    case Rule::storkey: {
        const double h = net_[i];
        sign = std::fabs(h) <= memory_.store_->tolerance[i] ? 0 : (h > 0 ? 1 : -1);
        break;
    }
    case Rule::covariance: {
        sign = CovarianceSignOf(memory_.store_->covariance, covariance_, i, s);
        break;
    }
    case Rule::pinv: {
        // sum over j != i of w_ij s_j = xi_i . G (X^T s) - w_ii s_i
        double h = -memory_.store_->diagonal[i] * s;
        for (std::size_t mu = 0; mu < patterns_; ++mu) h += xi[mu] * field_[mu];
        const double tolerance = kTieTolerance * (field_scale_ + std::fabs(memory_.store_->diagonal[i]));
        sign = std::fabs(h) <= tolerance ? 0 : (h > 0 ? 1 : -1);
        break;
    }
    case Rule::dense: {
        // sum over mu of F(xi_i + a) - F(-xi_i + a) = xi_i (F(a + 1) - F(a - 1)), a = xi . s - xi_i s_i
        const std::int64_t* power = memory_.store_->power.data() + memory_.neurons_;
        std::int64_t d = 0;
        for (std::size_t mu = 0; mu < patterns_; ++mu) {
            const std::int64_t a = overlaps_[mu] - xi[mu] * s;
            d += xi[mu] * (power[a + 1] - power[a - 1]);
        }
        sign = (d > 0) - (d < 0);
        break;
    }
    case Rule::exp:
        sign = ExpFieldSign(std::span<const Cell>(xi, patterns_), overlaps_, s);
        break;
    case Rule::sequence: {
        const std::int64_t h = SequenceNetInput(memory_.store_->sequence, i, overlaps_, s);
        sign = (h > 0) - (h < 0);
        break;
    }
    }
    return Decide(i, sign);
}

Cell Dynamics::Decide(std::size_t i, std::int32_t h) const
{
    const Settings& settings = memory_.settings_;
    if (h > 0) return OnValue();
    if (h < 0) return OffValue(settings.values);
    if (settings.tie == Tie::on) return OnValue();
    if (settings.tie == Tie::off) return OffValue(settings.values);
    return state_[i];
}

double Dynamics::NetInput(std::size_t i)
{
    const Cell* xi = &memory_.store_->by_neuron[i * patterns_];
    const Cell s = state_[i];
    switch (memory_.settings_.rule) {
    case Rule::hebb: {
        // Decide's sum, on the scale of 1/N: w_ij = (1/N) sum over mu of xi_i xi_j.
        std::int64_t h = -static_cast<std::int64_t>(patterns_) * s;
        if (memory_.store_->narrow) {
            const std::size_t stride = memory_.store_->stride16;
            h += Dot16(&memory_.store_->by_neuron16[i * stride], overlaps16_.data(), stride / kBlock);
        } else {
            for (std::size_t mu = 0; mu < patterns_; ++mu) h += xi[mu] * overlaps_[mu];
        }
        double held = 0.0;
        if (held_)
            held = static_cast<double>(lambda_units_) / 1e6 *
                   static_cast<double>(SequenceNetInput(memory_.store_->sequence, i, delayed_overlaps_, past_[oldest_][i]));
        return (static_cast<double>(h) + held) / static_cast<double>(memory_.neurons_);
    }
    case Rule::storkey: return net_[i];
    case Rule::covariance:  // above 0: more likely on than off
        return CovarianceNetInput(memory_.store_->covariance, covariance_, i, s) - memory_.store_->threshold;
    case Rule::sequence:
        return static_cast<double>(SequenceNetInput(memory_.store_->sequence, i, overlaps_, s)) / static_cast<double>(memory_.neurons_);
    case Rule::pinv: {
        UpdateField();
        double h = -memory_.store_->diagonal[i] * s;
        for (std::size_t mu = 0; mu < patterns_; ++mu) h += xi[mu] * field_[mu];
        return h;
    }
    case Rule::dense:
    case Rule::exp: break;
    }
    return 0.0;
}

// Glauber's rule: on with probability 1 / (1 + e^(-2 h / T)), one uniform draw a visit. Past
// e^700 the odds of turning on are 0 in doubles.
Cell Dynamics::Sample(std::size_t i, Generator& generator)
{
    const double x = -2.0 * NetInput(i) / temperature_;
    const double on = x > 700.0 ? 0.0 : 1.0 / (1.0 + Exp(x));
    return generator.Uniform() < on ? OnValue() : OffValue(memory_.settings_.values);
}

void Dynamics::Set(std::size_t i, Cell value)
{
    const int delta = value - state_[i];
    state_[i] = value;
    if (memory_.store_->narrow) {
        const std::size_t stride = memory_.store_->stride16;
        AddScaled16(overlaps16_.data(), &memory_.store_->by_neuron16[i * stride], static_cast<std::int16_t>(delta), stride / kBlock);
    } else if (memory_.settings_.rule == Rule::covariance) {
        ChangeCovariance(memory_.store_->covariance, i, delta, covariance_);
    } else if (memory_.store_->weights.empty()) {
        const Cell* xi = &memory_.store_->by_neuron[i * patterns_];
        for (std::size_t mu = 0; mu < patterns_; ++mu) overlaps_[mu] += xi[mu] * delta;
        field_stale_ = true;
    } else {
        // Column i, a group's stretch of it at a time.
        const std::size_t n = memory_.neurons_;
        const double* w = memory_.store_->weights.data();
        for (std::size_t first = 0; first < n; first += kGroup) {
            const std::size_t count = std::min(kGroup, n - first);
            const double* column = w + first * n + i * count;
            for (std::size_t r = 0; r < count; ++r) net_[first + r] += column[r] * delta;
        }
        net_fresh_ = false;
    }
}

// field = G m, from the overlaps afresh, so that no rounding gathers from step to step.
void Dynamics::UpdateField()
{
    if (!field_stale_ || field_.empty()) return;
    const double* g = memory_.store_->inverse.data();
    field_scale_ = 0.0;
    for (std::size_t nu = 0; nu < patterns_; ++nu) {
        double sum = 0.0;
        for (std::size_t mu = 0; mu < patterns_; ++mu) sum += g[nu * patterns_ + mu] * static_cast<double>(overlaps_[mu]);
        field_[nu] = sum;
        field_scale_ += std::fabs(sum);
    }
    field_stale_ = false;
}

bool Dynamics::Step(Generator& generator)
{
    const bool changed = Move(generator);
    Remember();
    Delay();
    return changed;
}

bool Dynamics::Move(Generator& generator)
{
    const std::size_t n = state_.size();
    const bool noisy = temperature_ > 0.0;
    bool changed = false;
    switch (memory_.settings_.update) {
    case Update::sync:
        UpdateField();
        if (memory_.store_->narrow && !noisy && !held_) {
            // Every net input in one pass over the patterns, the same integers Decide sums one by one,
            // and the few neurons they change found by the kernel that finds them in capacity's runs.
            const std::size_t stride = memory_.store_->stride16;
            net16_.resize(n);
            changes_.resize(n);
            Products16(memory_.store_->by_neuron16.data(), n, overlaps16_.data(), stride / kBlock, net16_.data());
            const auto p = static_cast<std::int32_t>(patterns_);
            for (std::size_t i = 0; i < n; ++i) net16_[i] -= p * state_[i];
            const Tie tie = memory_.settings_.tie;
            const Cell off = OffValue(memory_.settings_.values);
            const std::size_t count = Changes(net16_.data(), state_.data(), n, off, tie == Tie::keep,
                                              tie == Tie::on ? OnValue() : off, changes_.data());
            for (std::size_t k = 0; k < count; ++k) Set(changes_[k], Decide(changes_[k], net16_[changes_[k]]));
            return count > 0;
        }
        for (std::size_t i = 0; i < n; ++i) next_[i] = noisy ? Sample(i, generator) : Decide(i);
        if (!net_.empty()) {
            // storkey: a step that changes a sixteenth of the neurons or more takes every net input
            // afresh, for about what the changes' columns cost: no rounding is carried over, and
            // the energy of the new state comes with them.
            std::size_t count = 0;
            for (std::size_t i = 0; i < n; ++i) count += next_[i] != state_[i];
            if (count > 0 && count * 16 >= n) {
                state_ = next_;
                RowsTimes(memory_.store_->weights.data(), n, state_, net_.data());
                net_fresh_ = true;
                return true;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            if (next_[i] != state_[i]) { Set(i, next_[i]); changed = true; }
        break;
    case Update::async:
    case Update::random:
        if (memory_.settings_.update == Update::random) generator.Shuffle(order_);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = memory_.settings_.update == Update::random ? order_[k] : k;
            UpdateField();
            const Cell value = noisy ? Sample(i, generator) : Decide(i);
            if (value != state_[i]) { Set(i, value); changed = true; }
        }
        break;
    }
    return changed;
}

double Dynamics::Energy() const
{
    // Energy's own sum, of the same net inputs.
    if (memory_.settings_.rule == Rule::covariance) return CovarianceEnergy(memory_.store_->covariance, covariance_, state_);
    return net_fresh_ ? StorkeyEnergy(state_, net_.data()) : hopfield::Energy(memory_, state_);
}

bool Dynamics::IsFixedPoint()
{
    UpdateField();
    for (std::size_t i = 0; i < state_.size(); ++i)
        if (Decide(i) != state_[i]) return false;
    return true;
}

// ------------------------------------------------------------------------------------------------

namespace {

std::uint64_t Hash(const State& state)
{
    std::uint64_t h = 1469598103934665603ull;
    for (Cell c : state) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator)
{
    return Recall(memory, start, generator, {});
}

Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator, const Keep& keep)
{
    const Settings& settings = memory.Learned();
    Dynamics dynamics(memory);
    dynamics.Start(start);
    // A state seen before means a cycle only where a step is a function of the state; only then
    // are the states looked back at, and kept where keep takes them.
    const bool deterministic = settings.update != Update::random;
    const bool noisy = settings.temperature > 0.0;
    Run run;
    double energy = 0.0;  // the last state's, kept: a step that changes nothing leaves it
    const auto add = [&](std::span<const Cell> state, bool changed) {
        if (keep) {
            if (changed) energy = dynamics.Energy();
            keep(state, energy);
        }
        if (!keep || (deterministic && !noisy)) run.states.emplace_back(state.begin(), state.end());
    };
    add(start, true);
    std::vector<std::uint64_t> hashes{Hash(State(start.begin(), start.end()))};
    // With held notes a step depends on the state delay steps back as well as on the state now: the
    // memory is where it is only when the last delay + 1 states are (the start standing for those
    // before it). It stands still when they are one state and a step changes nothing, and has come
    // round when they are the same as at an earlier step.
    const std::size_t window = settings.sequence > 0.0 ? static_cast<std::size_t>(settings.delay) + 1 : 1;
    std::size_t same = window;  // how many of the last states are the state now
    const auto repeats = [&](std::size_t earlier, std::size_t now) {
        for (std::size_t back = 0; back < window; ++back)
            if (run.states[earlier >= back ? earlier - back : 0] != run.states[now >= back ? now - back : 0]) return false;
        return true;
    };
    const auto finish = [&](End end, std::size_t cycle) {
        run.end = end;
        run.cycle = cycle;
        if (keep) run.states = {dynamics.Now()};
        return run;
    };
    for (int step = 0; step < settings.max_steps && !StopRequested(); ++step) {
        const bool changed = dynamics.Step(generator);
        add(dynamics.Now(), changed);
        if (noisy) continue;  // no state is an end: a neuron may flip at any step
        if (!changed && same == window) return finish(End::fixed_point, 0);
        same = changed ? 1 : std::min(same + 1, window);
        const std::uint64_t hash = Hash(dynamics.Now());
        if (deterministic) {
            for (std::size_t k = 0; k < hashes.size(); ++k)
                if (hashes[k] == hash && repeats(k, hashes.size())) return finish(End::cycle, hashes.size() - k);
        }
        hashes.push_back(hash);
    }
    return finish(End::step_limit, 0);
}

std::size_t SecondHalf(std::size_t steps) { return steps == 0 ? 0 : steps / 2 + 1; }

std::vector<double> MeanOverlaps(const Memory& memory, const Run& run)
{
    std::vector<double> overlaps;
    for (std::size_t step = SecondHalf(run.states.size() - 1); step < run.states.size(); ++step) {
        const std::vector<double> each = Overlaps(memory, run.states[step]);
        overlaps.insert(overlaps.end(), each.begin(), each.end());
    }
    return MeanOverlaps(overlaps, memory.Patterns().size());
}

std::vector<double> MeanOverlaps(std::span<const double> overlaps, std::size_t patterns)
{
    std::vector<double> mean(patterns, 0.0);
    const std::size_t states = patterns == 0 ? 0 : overlaps.size() / patterns;
    for (std::size_t k = 0; k < states; ++k)
        for (std::size_t mu = 0; mu < patterns; ++mu) mean[mu] += overlaps[k * patterns + mu];
    for (double& m : mean) m /= static_cast<double>(states);
    return mean;
}

double Energy(const Memory& memory, std::span<const Cell> state)
{
    if (!memory.HasEnergy()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = memory.Neurons();
    const std::vector<State>& patterns = memory.Patterns();
    std::vector<std::int64_t> overlaps;
    for (const State& xi : patterns) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += xi[i] * state[i];
        overlaps.push_back(sum);
    }
    switch (memory.Learned().rule) {
    case Rule::hebb: {
        // -1/2 (sum over mu of (xi . s)^2 - P sum of s_i^2): the diagonal left out. Exact.
        std::int64_t squares = 0, norm = 0;
        for (std::int64_t m : overlaps) squares += m * m;
        for (Cell c : state) norm += c * c;
        return -0.5 * static_cast<double>(squares - static_cast<std::int64_t>(patterns.size()) * norm);
    }
    case Rule::pinv: {
        // -1/2 (m^T G m - sum of w_ii s_i^2), m = X^T s
        const std::vector<double>& g = memory.store_->inverse;
        const std::size_t p = patterns.size();
        double quadratic = 0.0, diagonal = 0.0;
        for (std::size_t mu = 0; mu < p; ++mu) {
            double row = 0.0;
            for (std::size_t nu = 0; nu < p; ++nu) row += g[mu * p + nu] * static_cast<double>(overlaps[nu]);
            quadratic += static_cast<double>(overlaps[mu]) * row;
        }
        for (std::size_t i = 0; i < n; ++i) diagonal += memory.store_->diagonal[i] * state[i] * state[i];
        return -0.5 * (quadratic - diagonal);
    }
    case Rule::covariance: {
        CovarianceSums sums;
        SumCovariance(memory.store_->covariance, state, sums);
        return CovarianceEnergy(memory.store_->covariance, sums, state);
    }
    case Rule::storkey: {
        std::vector<double> h(n);
        RowsTimes(memory.store_->weights.data(), n, state, h.data());
        return StorkeyEnergy(state, h.data());
    }
    case Rule::dense: {
        std::int64_t sum = 0;
        for (std::int64_t m : overlaps) sum += IntegerPower(m, memory.Learned().degree);
        return -static_cast<double>(sum);
    }
    case Rule::exp:
        return -LogSumExp(overlaps);
    case Rule::sequence:
        return std::numeric_limits<double>::quiet_NaN();
    }
    return 0.0;
}

State Bipolar(std::span<const Cell> state, Values values)
{
    State out(state.begin(), state.end());
    if (values == Values::binary)
        for (Cell& c : out) c = c > 0 ? 1 : -1;
    return out;
}

State InValues(std::span<const Cell> pattern, Values values)
{
    State out(pattern.begin(), pattern.end());
    if (values == Values::binary)
        for (Cell& c : out) c = c > 0 ? 1 : 0;
    return out;
}

std::vector<double> Overlaps(const Memory& memory, std::span<const Cell> state)
{
    const State s = Bipolar(state, memory.Learned().values);
    std::vector<double> out;
    for (const State& xi : memory.Patterns()) {
        const std::int32_t sum = DotCells(xi.data(), s.data(), s.size());
        out.push_back(static_cast<double>(sum) / static_cast<double>(s.size()));
    }
    return out;
}

std::optional<Match> FindPattern(const Memory& memory, std::span<const Cell> state)
{
    const State s = Bipolar(state, memory.Learned().values);
    const std::vector<State>& patterns = memory.Patterns();
    for (std::size_t mu = 0; mu < patterns.size(); ++mu) {
        if (patterns[mu] == s) return Match{mu, false};
        if (std::equal(s.begin(), s.end(), patterns[mu].begin(), [](Cell a, Cell b) { return a == -b; }))
            return Match{mu, true};
    }
    return std::nullopt;
}

std::optional<Mixture> FindMixture(const Memory& memory, std::span<const Cell> state)
{
    const State s = Bipolar(state, memory.Learned().values);
    const std::vector<State>& xi = memory.Patterns();
    const std::size_t p = xi.size();
    if (p < 3 || p > 32) return std::nullopt;
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = a + 1; b < p; ++b)
            for (std::size_t c = b + 1; c < p; ++c)
                for (int signs = 0; signs < 8; ++signs) {
                    const int sa = signs & 4 ? -1 : 1, sb = signs & 2 ? -1 : 1, sc = signs & 1 ? -1 : 1;
                    bool same = true;
                    for (std::size_t i = 0; i < s.size() && same; ++i)
                        same = (sa * xi[a][i] + sb * xi[b][i] + sc * xi[c][i] > 0 ? 1 : -1) == s[i];
                    if (same) return Mixture{{a, b, c}, {sa, sb, sc}};
                }
    return std::nullopt;
}

const char* Name(Rule rule)
{
    switch (rule) {
    case Rule::hebb: return "hebb";
    case Rule::storkey: return "storkey";
    case Rule::covariance: return "covariance";
    case Rule::pinv: return "pinv";
    case Rule::dense: return "dense";
    case Rule::exp: return "exp";
    case Rule::sequence: return "sequence";
    }
    return "";
}
const char* Name(Update update)
{
    switch (update) {
    case Update::sync: return "sync";
    case Update::async: return "async";
    case Update::random: return "random";
    }
    return "";
}
const char* Name(Tie tie)
{
    switch (tie) {
    case Tie::keep: return "keep";
    case Tie::on: return "on";
    case Tie::off: return "off";
    }
    return "";
}
const char* Name(Values values) { return values == Values::binary ? "binary" : "bipolar"; }
const char* Name(End end)
{
    switch (end) {
    case End::fixed_point: return "fixed point";
    case End::cycle: return "cycle";
    case End::step_limit: return "step limit";
    }
    return "";
}

}  // namespace hopfield
