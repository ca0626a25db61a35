// A discrete Hopfield memory of any size: learning rules, the dynamics run to their end, energy,
// overlaps, and what an end state is.
//
// Neurons are numbered 0..N-1 (a grid's cells in row order). A State holds one value per neuron:
// -1/+1 for bipolar states, 0/1 for binary ones. Stored patterns are always bipolar. A weight
// matrix is N rows of N, row-major: the weight from neuron j into neuron i is at i * N + j; it is
// symmetric for hebb, storkey, pinv and covariance, not for sequence (which carries each pattern
// into the next: sequence.h), and its diagonal is 0 for every rule. The covariance rule
// (covariance.h) runs 0/1 states, a neuron on where its net input is above a threshold.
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

#include "rules/covariance.h"
#include "base/random.h"
#include "rules/sequence.h"

namespace hopfield {

using Cell = std::int8_t;
using State = std::vector<Cell>;

enum class Rule { hebb, storkey, pinv, dense, exp, sequence, covariance };
enum class Update { sync, async, random };
enum class Tie { keep, on, off };      // what a neuron does when its net input is exactly 0
enum class Values { bipolar, binary };  // -1/+1 or 0/1 states
enum class End { fixed_point, cycle, step_limit };

struct Settings {
    Rule rule = Rule::hebb;
    int degree = 3;  // n of F(x) = x^n, for the dense rule
    Update update = Update::async;
    Tie tie = Tie::keep;
    Values values = Values::bipolar;
    int max_steps = 100;
    std::uint64_t seed = 1;
    // Noise (hebb, storkey, pinv): at T > 0 an update turns neuron i on with probability
    // 1 / (1 + e^(-2 h_i / T)), h_i its net input on the scale of 1/N (hebb's sums divided by N;
    // storkey's and pinv's weights are on that scale already). 0: the deterministic dynamics.
    double temperature = 0.0;
    // Held notes (hebb): beside hebb's weights, the sequence rule's (sequence.h) times lambda, fed
    // by the state delay steps before the one a step starts from (sync: steps; async and random:
    // sweeps; the start stands for the states before it), so that each pattern is held for about
    // delay steps and then gives way to the next where lambda is above 1 (Sompolinsky and Kanter,
    // 1986; Kleinfeld, 1986). lambda to six decimal places, 0 for none. Like the rule, the memory's.
    double sequence = 0.0;
    int delay = 4;
    // The covariance rule: the patterns' activity a (0: their mean), and theta, the net input
    // above which a neuron is on (none: 1/2 - a). Like the rule, the memory's.
    double activity = 0.0;
    std::optional<double> threshold;
};

// The learned memory: the patterns, and the weights for the rules that have them.
class Memory {
public:
    // Called with how many patterns are learned so far, before each pattern of a rule that learns
    // them one at a time (storkey), where learning a large memory takes long.
    using Learning = std::function<void(std::size_t learned)>;

    // Learns N-neuron bipolar patterns, in the order given, by settings.rule.
    Memory(std::vector<State> patterns, std::size_t neurons, const Settings& settings, const Learning& learning = {});

    std::size_t Neurons() const { return neurons_; }
    const std::vector<State>& Patterns() const;
    const Settings& Learned() const { return settings_; }
    bool HasWeights() const { return settings_.rule != Rule::dense && settings_.rule != Rule::exp; }
    // The covariance rule's activity and threshold, as learned (0 for the other rules).
    double Activity() const;
    double Threshold() const;
    // Whether the dynamics lower an energy: not for sequence or held notes, whose weights are asymmetric.
    bool HasEnergy() const { return settings_.rule != Rule::sequence && settings_.sequence == 0.0; }
    // The weight matrix (hebb, storkey, pinv, sequence), row-major; empty for dense and exp.
    std::vector<double> Weights() const;
    // The same matrix written into w, N x N doubles, every one of them (hebb, storkey, pinv): into
    // memory of the caller's, such as an array that a program hands over as it is.
    void Weights(std::span<double> w) const;
    // The same learned memory run with other dynamics: settings' update, tie, values, max_steps,
    // seed and temperature, its rule, degree and held notes kept. Costs no copy of what was learned.
    Memory WithDynamics(const Settings& settings) const;

private:
    friend class Dynamics;
    friend double Energy(const Memory& memory, std::span<const Cell> state);
    // What learning made: never changed after, and shared by the copies that WithDynamics makes.
    struct Store {
        std::vector<State> patterns;
        std::vector<Cell> by_neuron;        // pattern mu's value at neuron i, at i * P + mu
        bool narrow = false;                // hebb with N < 2^15 and P N < 2^31: 16-bit overlaps, 32-bit sums
        std::size_t stride16 = 0;           // P rounded up to whole blocks of 16
        std::vector<std::int16_t> by_neuron16;  // by_neuron as 16 bits, when narrow: row i at i * stride16, zero-padded
        std::vector<double> weights;        // storkey
        std::vector<double> tolerance;      // storkey: |net input| at or below this is 0
        double activity = 0.0;              // covariance: a
        double threshold = 0.0;             // covariance: theta
        CovarianceCounts covariance;        // covariance: the cells on together
        // pinv works on the patterns, as W = X G X^T less its diagonal, never forming the N by N W:
        std::vector<double> inverse;        // G = (X^T X)^+, P by P, row-major
        std::vector<double> diagonal;       // w_ii = sum over mu, nu of xi_i^mu G_mu,nu xi_i^nu
        std::vector<std::int64_t> power;    // dense: m^n for m = -N..N, at m + N
        SequenceTables sequence;            // sequence: the next pattern by neuron, the diagonal's terms
    };
    std::size_t neurons_;
    Settings settings_;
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

// One run of the dynamics: a state, the caches that make a step cheap, the step itself.
class Dynamics {
public:
    explicit Dynamics(const Memory& memory);
    Dynamics(const Memory& memory, double temperature);  // at another temperature than the memory's settings
    void Start(std::span<const Cell> state);          // any state in the memory's values
    bool Step(Generator& generator);                   // one step; whether anything changed
    const State& Now() const { return state_; }
    bool IsFixedPoint();                               // no neuron would change

    double NetInput(std::size_t i);                    // h_i on the scale of 1/N (hebb, storkey, pinv)
    double Energy() const;                             // Energy(memory, Now()), to the bit

private:
    Cell Decide(std::size_t i) const;  // the value neuron i takes now
    Cell Decide(std::size_t i, std::int32_t h) const;  // the value it takes at a net input of this sign
    Cell Sample(std::size_t i, Generator& generator);  // the value neuron i takes now at temperature_ > 0
    void Set(std::size_t i, Cell value);

    const Memory& memory_;
    std::size_t patterns_;
    State state_;
    std::vector<std::int64_t> overlaps_;  // hebb, dense, exp: pattern mu times the state
    std::vector<std::int16_t> overlaps16_;  // the same, for a narrow hebb memory
    std::vector<std::int32_t> net16_;     // a narrow hebb memory's sync step: its net inputs,
    std::vector<std::uint32_t> changes_;  // and the neurons that they change
    CovarianceSums covariance_;           // covariance: the state's sums of counts
    std::vector<double> net_;             // storkey: the net input of each neuron,
    bool net_fresh_ = false;              // summed afresh from the state (not by the changes' columns)
    std::vector<double> field_;           // pinv: G times the overlaps, so that h_i = xi_i . field - w_ii s_i
    double field_scale_ = 0.0;            // pinv: the sum of |field|, the size of a net input's terms
    bool field_stale_ = true;             // pinv: the overlaps changed since field_ was computed
    void UpdateField();
    // Held notes: the states from delay steps back to now (the start standing for those before
    // it), and the overlaps of the oldest, which feeds the sequence weights.
    bool held_ = false;
    std::int64_t lambda_units_ = 0;  // lambda in millionths
    std::vector<State> past_;
    std::size_t oldest_ = 0;  // past_[oldest_] is the state delay steps back
    std::vector<std::int64_t> delayed_overlaps_;
    void Remember();           // the new state into past_, after a step
    void Delay();              // the overlaps of the state the next step looks back to
    int HeldSign(std::size_t i, std::int64_t hebb) const;
    bool Move(Generator& generator);  // the step itself, before Remember and Delay
    State next_;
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
// The overlap of the state's bipolar form with each pattern, pattern . s / N.
std::vector<double> Overlaps(const Memory& memory, std::span<const Cell> state);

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
const char* Name(End end);

}  // namespace hopfield
