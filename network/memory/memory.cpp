/*
 * Builds a memory, either by learning patterns under a rule or around a rule already made, and
 * tells beforehand what it would cost and whether its settings can be used. Both constructors lay
 * the patterns out first, then put them and the rule in one const Store, which copies with other
 * dynamics share by pointer. The constructors check nothing themselves, so CheckSettings has to
 * come before them. Sizes are reckoned in doubles, so that a huge N squared does not wrap round.
 */
#include "memory/memory.h"

#include <cmath>
#include <string>
#include <utility>

#include "rules/transform.h"

namespace hopfield {

namespace {

// by_neuron is the transpose of the patterns, one neuron's cells side by side: with 3 patterns,
// neuron 2 in pattern 1 is at 2 * 3 + 1 = 7. Each pattern must have at least neurons cells.
std::shared_ptr<const Stored> StoredOf(std::vector<State> patterns, std::size_t neurons)
{
    auto stored = std::make_shared<Stored>();
    stored->neurons = neurons;
    stored->patterns = std::move(patterns);
    // Counted from the stored vector, as the parameter has been moved from.
    const std::size_t p = stored->patterns.size();
    stored->by_neuron.resize(neurons * p);
    for (std::size_t mu = 0; mu < p; ++mu)
        for (std::size_t i = 0; i < neurons; ++i) stored->by_neuron[i * p + mu] = stored->patterns[mu][i];
    return stored;
}

}  // namespace

Memory::Memory(std::vector<State> patterns, std::size_t neurons, const hopfield::Settings& settings, const Learning& learning)
    : neurons_(neurons), settings_(settings)
{
    Store store;
    store.stored = StoredOf(std::move(patterns), neurons_);
    store.rule = EntryOf(settings_.rule).learn(store.stored, settings_, learning);
    // Clipped or diluted weights: the learned rule's matrix, changed (rules/transform.h).
    if (EntryOf(settings_.rule).weights && Transformed(settings_))
        store.rule = Transform(std::move(store.rule), neurons_, EntryOf(settings_.rule).energy, settings_);
    // Made const only now, since a transform replaces the rule learned above.
    store_ = std::make_shared<const Store>(std::move(store));
}

// No learning and no transform here, whatever clip or connections say. The rule must not be null:
// later calls go straight through it.
Memory::Memory(std::vector<State> patterns, std::size_t neurons, const hopfield::Settings& settings, std::shared_ptr<const LearnedRule> rule)
    : neurons_(neurons), settings_(settings)
{
    store_ = std::make_shared<const Store>(Store{StoredOf(std::move(patterns), neurons_), std::move(rule)});
}

Memory Memory::WithDynamics(const hopfield::Settings& settings) const
{
    Memory memory = *this;
    memory.settings_ = settings;
    // What shaped the weights is put back from this memory. A new learning setting needs a line
    // here too, or the copy would describe weights it does not have.
    memory.settings_.rule = settings_.rule;
    memory.settings_.degree = settings_.degree;
    memory.settings_.lambda = settings_.lambda;
    memory.settings_.delay = settings_.delay;
    memory.settings_.activity = settings_.activity;
    memory.settings_.threshold = settings_.threshold;
    memory.settings_.margin = settings_.margin;
    memory.settings_.max_epochs = settings_.max_epochs;
    memory.settings_.clip = settings_.clip;
    memory.settings_.connections = settings_.connections;
    memory.settings_.dilution = settings_.dilution;
    return memory;  // clamped neurons, like the update order, are the run's
}

std::vector<double> Memory::Weights() const
{
    if (!HasWeights()) return {};
    std::vector<double> w(neurons_ * neurons_);
    Weights(w);
    return w;
}

// Unlike the overload above, this does not ask HasWeights first.
void Memory::Weights(std::span<double> w) const { store_->rule->Weights(w); }

double KeptBytes(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    const double n = static_cast<double>(neurons), p = static_cast<double>(patterns);
    // The patterns, by pattern and by neuron, and what the rule keeps.
    // Transformed weights are kept as a matrix of their own beside what the rule learned.
    const double transformed = EntryOf(settings.rule).weights && Transformed(settings) ? 8.0 * n * n + 8.0 * n : 0.0;
    // For 1000 neurons and 100 patterns the first term is 200,000 bytes; a transform adds
    // 8,008,000.
    return 2.0 * n * p + EntryOf(settings.rule).kept_bytes(settings, p, n) + transformed;
}

double LearningBytes(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    // Transforming reads the learned weights out whole first.
    const double n = static_cast<double>(neurons);
    const double transforming = EntryOf(settings.rule).weights && Transformed(settings) ? 8.0 * n * n : 0.0;
    return EntryOf(settings.rule).learning_bytes(settings, static_cast<double>(patterns), n) + transforming;
}

double BytesNeeded(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    // A run's state, next state, order and net inputs.
    return KeptBytes(settings, patterns, neurons) + LearningBytes(settings, patterns, neurons) + 24.0 * static_cast<double>(neurons);
}

// Gives the first fault found. Zero neurons is refused first, so the rule's own check never sees
// it.
std::string CheckSettings(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    if (neurons == 0) return "a memory needs at least one neuron";
    if (settings.max_steps < 0) return "--max-steps must be 0 or more";
    const RuleEntry& rule = EntryOf(settings.rule);
    if (std::string fault = rule.check(settings, patterns, neurons); !fault.empty()) return fault;
    if (settings.temperature > 0.0 && !rule.noise)
        return std::string("--temperature does not go with the ") + rule.name + " rule: noisy neurons are the " +
               RuleList(&RuleEntry::phase, "and") + " rules', whose net input sets the odds";
    if (settings.lambda > 0.0) {
        if (settings.rule != Rule::hebb) return "--sequence holds notes with hebb's weights: give --rule hebb with it";
        // HeldSign relies on this bound to keep its sum within 64 signed bits.
        if (settings.lambda > 1000.0) return "--sequence must be at most 1000";
        if (settings.delay < 1 || settings.delay > 10000) return "--delay must be a whole number from 1 to 10000";
        if (patterns < 2) return "--sequence needs 2 patterns or more: a sequence of one pattern holds it for ever";
    }
    // Tests whether a threshold was given, not its value: an explicit 0 is refused too.
    if (settings.threshold && settings.rule != Rule::covariance)
        return "--threshold is the covariance rule's: a neuron of its 0/1 states is on where its net input is above it";
    // Dynamics keeps its visiting order as 32-bit neuron numbers.
    if (neurons > 0xFFFFFFFFu) return "too many neurons";
    return {};
}

}  // namespace hopfield
