// A learning rule as the memory runs it, and the table of rules (registry.cpp) that every face
// reads: the command's list and refusals, the module's names, the lab's list.
//
// A rule learns from the stored patterns (Stored) into a LearnedRule, shared by every run of the
// memory and never changed after; each run keeps a RuleState, its view of one state, kept up to
// date as neurons change, from which a neuron's decision is cheap. Adding a rule: a file of its own
// (rules/NAME.cpp) that defines its RuleEntry, its name in Rule (memory/settings.h) and one line in
// registry.cpp; the guard (tests/guard_test.cpp) shows that no other rule's numbers moved.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/state.h"
#include "memory/settings.h"

namespace hopfield {

// A real net input within this fraction of the size of its terms (storkey: the sum of its row's
// absolute weights; pinv: the sum of the absolute terms it adds up) is taken as exactly 0: these
// rules' numbers carry rounding, and a net input that is 0 in exact arithmetic must meet the tie
// rule, not the sign of its rounding error.
inline constexpr double kTieTolerance = 1e-9;

// Called with how many patterns are learned so far, before each pattern, by rules that learn them
// one at a time (storkey), where learning a large memory takes long.
using Learning = std::function<void(std::size_t learned)>;

// The stored patterns as every rule gets them: pattern after pattern, and pattern mu's value at
// neuron i at i * P + mu.
struct Stored {
    std::vector<State> patterns;
    std::vector<Cell> by_neuron;
    std::size_t neurons = 0;
    std::size_t Count() const { return patterns.size(); }
};

class RuleState;

// What learning reached, for a rule that learns towards a goal (the perceptron's margin): the
// epochs it took (those of the slowest row), the most it could, and the rows that fell short.
struct LearningOutcome {
    std::size_t epochs = 0, max_epochs = 0;
    std::vector<std::size_t> rows_short;
};

// What a rule learned.
class LearnedRule {
public:
    virtual ~LearnedRule() = default;
    // A run's view of a state, for a memory of these settings (its dynamics and held notes).
    virtual std::unique_ptr<RuleState> NewState(const Settings& settings) const = 0;
    // The energy of a state, which the dynamics never raise; NaN where there is none.
    virtual double Energy(std::span<const Cell> state) const = 0;
    // W, N x N row-major, every value written (the rules whose entry says they have weights).
    virtual void Weights(std::span<double> w) const = 0;
    // Whether the dynamics lower its energy: false for weights given that are not symmetric.
    virtual bool HasEnergy() const { return true; }
    // The overlap of a state (-1/+1) with each stored pattern: pattern . s / N (registry.cpp); the
    // covariance rule's is that of 0/1 states, the correlation of the deviations from its activity.
    virtual std::vector<double> Overlaps(const Stored& stored, std::span<const Cell> state) const;
    // The covariance rule's activity and threshold as learned; 0 for the others.
    virtual double Activity() const { return 0.0; }
    virtual double Threshold() const { return 0.0; }
    // What learning reached, for a rule that learns towards a goal; nullptr for the others.
    virtual const LearningOutcome* Outcome() const { return nullptr; }
    // The factor from a sum of its weights times a state to NetInput's scale: 1/N for hebb, whose
    // weights are whole counts; 1 for the others.
    virtual double WeightScale() const { return 1.0; }
};

// A run's view of one state.
class RuleState {
public:
    virtual ~RuleState() = default;
    // Takes this state as the run's, afresh.
    virtual void Start(std::span<const Cell> state) = 0;
    // Neuron i's value changed by delta (its new value less its old).
    virtual void Change(std::size_t i, int delta) = 0;
    // The sign of neuron i's net input where its value is s: 1, -1, or 0 where it is exactly 0
    // (for rules of rounded numbers, within their tolerance of 0).
    virtual int Sign(std::size_t i, Cell s) = 0;
    // Neuron i's net input on the scale of 1/N, what sets the odds at a temperature; 0 for the
    // rules that run no noise.
    virtual double NetInput(std::size_t i, Cell s) = 0;
    // The energy of the state it holds (state), from what it keeps where that is what the
    // learned rule's Energy would sum.
    virtual double Energy(std::span<const Cell> state) = 0;
    // A step of the dynamics ended in this state: for rules that look back (held notes).
    virtual void Stepped(std::span<const Cell> /*state*/) {}
    // A deterministic sync step made at once where the rule has a faster way than a decision a
    // neuron: now changed in place, and whether it changed; nothing where the rule has none.
    virtual std::optional<bool> SyncStep(State& /*now*/, Tie /*tie*/, Cell /*off*/) { return std::nullopt; }
    // A sync step's decisions, next, taken into now and into the view: neuron by neuron in
    // increasing order, or as a rule does it faster. Whether anything changed.
    virtual bool Move(State& now, const State& next);
};

// A rule as the table lists it.
struct RuleEntry {
    Rule rule;
    const char* name;
    const char* note;  // what --rule's help says of it in parentheses, or nullptr
    bool weights;      // it has a weight matrix (the weights subcommand)
    bool energy;       // its dynamics lower an energy
    bool noise;        // its net input sets the odds at a temperature (noisy runs)
    bool phase;        // it has a phase diagram in load and temperature
    bool sparse;       // its capacity runs sparse patterns (an activity other than 1/2)
    // Learns the patterns, which the learned rule may keep a share of.
    std::shared_ptr<const LearnedRule> (*learn)(const std::shared_ptr<const Stored>& stored, const Settings& settings,
                                                const Learning& learning);
    // Bytes the learned rule keeps beside the patterns, and the most that learning holds for a while.
    double (*kept_bytes)(const Settings& settings, double patterns, double neurons);
    double (*learning_bytes)(const Settings& settings, double patterns, double neurons);
    // Why these settings cannot be this rule's, for this many patterns and neurons; empty if they can.
    std::string (*check)(const Settings& settings, std::size_t patterns, std::size_t neurons);
    // The theory a capacity table of the rule is read against, where it has one (else nullptr):
    // the patterns it recalls exactly at N neurons, as its scaling law gives them (exact_law says
    // it in words), and the one-step estimate of the stable fraction of P random patterns.
    double (*exact_patterns)(const Settings& settings, std::size_t neurons);
    const char* exact_law;
    double (*one_step_stable)(std::size_t neurons, std::size_t patterns);
};

// Every rule, in the order the faces list them.
std::span<const RuleEntry* const> Rules();
const RuleEntry& EntryOf(Rule rule);
// The rule of this name, if any.
const RuleEntry* RuleNamed(std::string_view name);
const char* Name(Rule rule);
// The names of the rules whose entry has which, as a sentence lists them: "hebb, storkey and pinv"
// (last: "and" or "or").
std::string RuleList(bool RuleEntry::*which, const char* last);

}  // namespace hopfield
