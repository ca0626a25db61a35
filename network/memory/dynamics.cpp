// One run of the dynamics: a neuron's decision (the rule's sign, then the tie rule), a step in each
// update order, and noisy neurons.
#include <algorithm>
#include <limits>

#include "base/exact.h"
#include "memory/memory.h"

namespace hopfield {

Dynamics::Dynamics(const Memory& memory) : Dynamics(memory, memory.settings_.temperature) {}

Dynamics::Dynamics(const Memory& memory, double temperature)
    : memory_(memory), rule_(memory.store_->rule->NewState(memory.settings_)),
      decide_(memory.settings_.tie, OffValue(memory.settings_.values)), temperature_(temperature)
{
    const std::size_t n = memory_.neurons_;
    state_.resize(n);
    next_.resize(n);
    order_.resize(n);
}

void Dynamics::Start(std::span<const Cell> state)
{
    std::copy(state.begin(), state.end(), state_.begin());
    rule_->Start(state_);
}

Cell Dynamics::DecideNow(std::size_t i)
{
    if (Held(i)) return state_[i];
    return decide_(rule_->Sign(i, state_[i]), state_[i]);
}

double Dynamics::NetInput(std::size_t i) { return rule_->NetInput(i, state_[i]); }

// Glauber's rule: on with probability 1 / (1 + e^(-2 h / T)), one uniform draw a visit. Past
// e^700 the odds of turning on are 0 in doubles.
Cell Dynamics::Sample(std::size_t i, Generator& generator)
{
    if (Held(i)) return state_[i];
    const double x = -2.0 * NetInput(i) / temperature_;
    const double on = x > 700.0 ? 0.0 : 1.0 / (1.0 + Exp(x));
    return generator.Uniform() < on ? kOn : OffValue(memory_.settings_.values);
}

void Dynamics::Set(std::size_t i, Cell value)
{
    const int delta = value - state_[i];
    state_[i] = value;
    rule_->Change(i, delta);
}

bool Dynamics::Step(Generator& generator)
{
    const bool changed = Move(generator);
    rule_->Stepped(state_);
    return changed;
}

bool Dynamics::Move(Generator& generator)
{
    const std::size_t n = state_.size();
    const bool noisy = temperature_ > 0.0;
    const Settings& settings = memory_.settings_;
    bool changed = false;
    switch (settings.update) {
    case Update::sync:
        // A rule's own sync step moves every neuron: not where some are held.
        if (!noisy && settings.clamped.empty())
            if (const std::optional<bool> done = rule_->SyncStep(state_, settings.tie, OffValue(settings.values))) return *done;
        for (std::size_t i = 0; i < n; ++i) next_[i] = noisy ? Sample(i, generator) : DecideNow(i);
        return rule_->Move(state_, next_);
    case Update::async:
    case Update::random:
        if (settings.update == Update::random) generator.Shuffle(order_);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = settings.update == Update::random ? order_[k] : k;
            const Cell value = noisy ? Sample(i, generator) : DecideNow(i);
            if (value != state_[i]) {
                Set(i, value);
                changed = true;
            }
        }
        break;
    }
    return changed;
}

double Dynamics::Energy() const
{
    if (!memory_.HasEnergy()) return std::numeric_limits<double>::quiet_NaN();
    return rule_->Energy(state_);
}

bool Dynamics::IsFixedPoint()
{
    for (std::size_t i = 0; i < state_.size(); ++i)
        if (DecideNow(i) != state_[i]) return false;
    return true;
}

}  // namespace hopfield
