// One run of the dynamics: the caches each rule keeps of a state, a neuron's decision, a step.
#include <algorithm>
#include <cmath>

#include "base/exact.h"
#include "kernels/kernels.h"
#include "memory/memory.h"
#include "memory/shared.h"
#include "rules/storkey.h"

namespace hopfield {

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

}  // namespace hopfield
