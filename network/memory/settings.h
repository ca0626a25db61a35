// A memory's settings: its rule and the rule's numbers, and the dynamics it runs with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/state.h"

namespace hopfield {

// given: weights made by the caller, not learned (rules/given.h); no face lists it.
enum class Rule { hebb, storkey, pinv, dense, exp, sequence, covariance, perceptron, given };

// How connections are kept when they are thinned (Settings::connections): w_ij and w_ji together,
// or each on its own.
enum class Dilution { symmetric, asymmetric };

struct Settings {
    Rule rule = Rule::hebb;
    int degree = 3;  // n of F(x) = x^n, for the dense rule
    Update update = Update::async;
    Tie tie = Tie::keep;
    Values values = Values::bipolar;
    int max_steps = 100;
    std::uint64_t seed = 1;
    // Noise (the rules whose entry says noise, rules/rule.h): at T > 0 an update turns neuron i on
    // with probability 1 / (1 + e^(-2 h_i / T)), h_i its net input on the scale of 1/N (the rule's
    // RuleState::NetInput). 0: the deterministic dynamics.
    double temperature = 0.0;
    // Held notes (hebb; --sequence LAMBDA): beside hebb's weights, the sequence rule's times lambda, fed
    // by the state delay steps before the one a step starts from (sync: steps; async and random:
    // sweeps; the start stands for the states before it), so that each pattern is held for about
    // delay steps and then gives way to the next where lambda is above 1 (Sompolinsky and Kanter,
    // 1986; Kleinfeld, 1986). lambda to six decimal places, 0 for none. Like the rule, the memory's.
    double lambda = 0.0;
    int delay = 4;
    // The covariance rule: the patterns' activity a (0: their mean), and theta, the net input
    // above which a neuron is on (none: 1/2 - a). Like the rule, the memory's.
    double activity = 0.0;
    std::optional<double> threshold;
    // The perceptron rule: the stability xi_i h_i / |w_i| every pattern must pass, and the most
    // epochs it may take (0: rules/perceptron.h's kPerceptronEpochs).
    double margin = 0.0;
    int max_epochs = 0;
    // What is done to the learned weights (rules/transform.h), for the rules with a weight matrix:
    // clip, each replaced by its sign times one scale (synapses of two values); connections, the
    // fraction of them kept (each with that probability, drawn from seed, the same draw for every
    // rule), symmetric pairs together or each on its own. Like the rule, the memory's.
    bool clip = false;
    double connections = 1.0;
    Dilution dilution = Dilution::symmetric;
    // The neurons a run holds at their start values (1 at neuron i: held), as what is known is
    // kept known in pattern completion; empty for none. A dynamics setting, as update is.
    std::vector<std::uint8_t> clamped;
};

}  // namespace hopfield
