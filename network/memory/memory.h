// A discrete Hopfield memory of any size: learning rules, the dynamics run to their end, energy,
// overlaps, and what an end state is.
//
// Neurons are numbered 0..N-1 (a grid's cells in row order); states are base/state.h's. A weight
// matrix is N rows of N, row-major: the weight from neuron j into neuron i is at i * N + j; it is
// symmetric for every rule but sequence (which carries each pattern into the next:
// rules/sequence.h), and its diagonal is 0 for every rule. Each rule is a file of rules/ and a
// line of its table (rules/rule.h); the covariance rule runs 0/1 states, a neuron on where its net
// input is above a threshold.
//
// Nothing here throws but std::bad_alloc (and std::system_error where a thread cannot start); bad
// settings are refused by CheckSettings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/state.h"
#include "memory/settings.h"
#include "rules/rule.h"

namespace hopfield {

// The learned memory: the patterns, and what its rule learned from them (rules/rule.h).
class Memory {
public:
    // Called with how many patterns are learned so far, before each pattern of a rule that learns
    // them one at a time (storkey), where learning a large memory takes long.
    using Learning = hopfield::Learning;

    // Learns N-neuron bipolar patterns, in the order given, by settings.rule.
    Memory(std::vector<State> patterns, std::size_t neurons, const hopfield::Settings& settings, const Learning& learning = {});
    // A memory of weights made elsewhere (settings.rule given: rules/given.h), run as they are;
    // the patterns are what its states are measured against (overlaps, matches).
    Memory(std::vector<State> patterns, std::size_t neurons, const hopfield::Settings& settings, std::shared_ptr<const LearnedRule> rule);

    std::size_t Neurons() const { return neurons_; }
    const std::vector<State>& Patterns() const { return store_->stored->patterns; }
    // What it was learned by and runs with.
    const hopfield::Settings& Settings() const { return settings_; }
    // Whether the rule has a weight matrix (all but dense and exp, which work on the patterns).
    bool HasWeights() const { return EntryOf(settings_.rule).weights; }
    // The covariance rule's activity and threshold, as learned (0 for the other rules).
    double Activity() const { return store_->rule->Activity(); }
    double Threshold() const { return store_->rule->Threshold(); }
    // What learning reached, for a rule that learns towards a goal (perceptron); nullptr for the others.
    const LearningOutcome* Outcome() const { return store_->rule->Outcome(); }
    // Whether the dynamics lower an energy: not for sequence or held notes, whose weights are asymmetric.
    bool HasEnergy() const { return EntryOf(settings_.rule).energy && settings_.lambda == 0.0 && store_->rule->HasEnergy(); }
    // The weight matrix, row-major; empty for the rules without one.
    std::vector<double> Weights() const;
    // The same matrix written into w, N x N doubles, every one of them: into memory of the
    // caller's, such as an array that a program hands over as it is.
    void Weights(std::span<double> w) const;
    // The same learned memory run with other dynamics: settings' update, tie, values, max_steps,
    // seed, temperature and clamped neurons, its rule, degree and held notes kept. Costs no copy
    // of what was learned.
    Memory WithDynamics(const hopfield::Settings& settings) const;

private:
    friend class Dynamics;
    friend double Energy(const Memory& memory, std::span<const Cell> state);
    friend std::vector<double> Overlaps(const Memory& memory, std::span<const Cell> state);
    // What learning made: never changed after, and shared by the copies that WithDynamics makes.
    struct Store {
        std::shared_ptr<const Stored> stored;
        std::shared_ptr<const LearnedRule> rule;
    };
    std::size_t neurons_;
    hopfield::Settings settings_;
    std::shared_ptr<const Store> store_;
};

// Why settings cannot be used with a memory of this many patterns and neurons; empty if they can.
std::string CheckSettings(const Settings& settings, std::size_t patterns, std::size_t neurons);
// Bytes a learned memory of this size keeps (the patterns by pattern and by neuron, what its rule
// keeps), and the most that learning holds beside them for a while.
double KeptBytes(const Settings& settings, std::size_t patterns, std::size_t neurons);
double LearningBytes(const Settings& settings, std::size_t patterns, std::size_t neurons);
// Bytes a memory of this size holds at the most, learning and then running once, beside the
// patterns it is given: what is refused as too large for the machine before it is tried.
double BytesNeeded(const Settings& settings, std::size_t patterns, std::size_t neurons);

// One run of the dynamics: a state, the rule's view of it that makes a step cheap, the step itself.
class Dynamics {
public:
    explicit Dynamics(const Memory& memory);
    Dynamics(const Memory& memory, double temperature);  // at another temperature than the memory's settings
    void Start(std::span<const Cell> state);          // any state in the memory's values
    bool Step(Generator& generator);                   // one step; whether anything changed
    const State& Now() const { return state_; }
    bool IsFixedPoint();                               // no neuron would change

    double NetInput(std::size_t i);                    // h_i on the scale of 1/N (the rules that run noise)
    double Energy() const;                             // Energy(memory, Now()), to the bit

private:
    Cell DecideNow(std::size_t i);                     // the value neuron i takes now
    bool Held(std::size_t i) const { return !memory_.settings_.clamped.empty() && memory_.settings_.clamped[i] != 0; }
    Cell Sample(std::size_t i, Generator& generator);  // the value neuron i takes now at temperature_ > 0
    void Set(std::size_t i, Cell value);
    bool Move(Generator& generator);                   // the step itself, before the rule is told of it

    const Memory& memory_;
    std::unique_ptr<RuleState> rule_;
    TieRule decide_;
    State state_, next_;
    std::vector<std::uint32_t> order_;
    double temperature_ = 0.0;
};

struct Run {
    std::vector<State> states;  // the start, then the state after each step
    End end = End::step_limit;
    std::size_t cycle = 0;  // the cycle's length, 0 unless the end is a cycle
};

// Runs from start until a step changes nothing, a state repeats, or max_steps steps; at a
// temperature above 0, always max_steps steps (the state never settles). With held notes the
// memory's state is the last delay + 1 states: it stands still when a step changes nothing and
// they are all one state, and repeats when all of them do.
Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator);
// The same run, each state handed to keep as it is made (the start first) with its energy, in
// place of being kept: run.states holds the end state alone, so that a long noisy run is never
// held whole.
using Keep = std::function<void(std::span<const Cell> state, double energy)>;
Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator, const Keep& keep);
// Each pattern's overlap averaged over the second half of a run's steps (S / 2 + 1 to S of S
// steps; the start alone for a run of none), the measure of a run at a temperature above 0.
std::vector<double> MeanOverlaps(const Memory& memory, const Run& run);
// The same average, of the overlaps of the states it is over (the second half's): P values for
// each state, state after state.
std::vector<double> MeanOverlaps(std::span<const double> overlaps, std::size_t patterns);
// The first step that MeanOverlaps averages over, for a run of this many steps.
std::size_t SecondHalf(std::size_t steps);

// Energy of a state: -1/2 sum over i != j of w_ij s_i s_j; dense -sum F(pattern . s); exp
// -ln sum exp(pattern . s). Never overflows. NaN for sequence: asymmetric weights have no energy
// that the dynamics lower.
double Energy(const Memory& memory, std::span<const Cell> state);
// The overlap of the state with each pattern: of its bipolar form, pattern . s / N; for the
// covariance rule's 0/1 states, the correlation of their deviations from the activity
// (SparseOverlap). Either is 1 exactly at the pattern and never past -1 or 1.
std::vector<double> Overlaps(const Memory& memory, std::span<const Cell> state);
// The stored patterns' overlaps with one another, P x P row-major, each as Overlaps measures a
// state: 1 on the diagonal, symmetric, the crosstalk that limits a memory of correlated patterns.
std::vector<double> PatternOverlaps(const Memory& memory);

struct Match {
    std::size_t pattern;
    bool reversed;
};
// The stored pattern that the state is, or whose reversal it is.
std::optional<Match> FindPattern(const Memory& memory, std::span<const Cell> state);

struct Mixture {
    std::size_t patterns[3];  // in file order
    int signs[3];             // the state is sign(signs[0] a + signs[1] b + signs[2] c)
};
// The mixture of three stored patterns that the state is, if any (memories of up to 32 patterns).
std::optional<Mixture> FindMixture(const Memory& memory, std::span<const Cell> state);

// A state's bipolar form, and a bipolar pattern in the given values.
State Bipolar(std::span<const Cell> state, Values values);
State InValues(std::span<const Cell> pattern, Values values);

const char* Name(Rule rule);
const char* Name(Update update);
const char* Name(Tie tie);
const char* Name(Values values);
const char* Name(Dilution dilution);
const char* Name(End end);

}  // namespace hopfield
