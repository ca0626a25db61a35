// The Boltzmann machine: stochastic 0/1 units, V visible and H hidden (visible first), symmetric
// weights between the pairs a connection plan joins, and biases. Unit i turns on with probability
// 1 / (1 + e^(-h_i / T)), h_i = sum over j of w_ij s_j + b_i; at T = 1 the states are visited with
// probability e^(-E) / Z, E(s) = -sum over i < j of w_ij s_i s_j - sum of b_i s_i.
//
// Learning compares how often two units are on together with the visible units clamped to the
// data and running free: dw_ij = rate (<s_i s_j>_clamped - <s_i s_j>_free), db_i likewise with <s_i>
// (Ackley, Hinton and Sejnowski, 1985). The statistics come from one of three methods, named in
// every report: exact, by summing over every state (Gray-code order, so each state costs one
// unit's column); sampled, by Gibbs sweeps down an annealing schedule with noisy clamping, as the
// original method did; or contrastive divergence CD-k for the restricted machine (visible-hidden
// connections only), k Gibbs steps from each pattern. Every number is made from basic operations
// and the project's own Exp and Log: the same seed gives the same bits on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hopfield {

// How a phase's statistics are had: summed over every state, sampled, or CD-k.
enum class Method { exact, sample, cd };

// A plan of connections: "all", "restricted", or sets joined by ':' and separated by ',', a set
// being v or h (all visible or hidden units), or vA-B / hA-B (units A to B of them, from 0), or vA /
// hA: "v0-3:h,v4-7:h,h:h" is the 4-2-4 encoder, its two visible groups joined through the hidden
// units alone. Fills connected (N x N, symmetric, diagonal 0); the one line that says why not.
std::string ConnectionPlan(const std::string& plan, std::size_t visible, std::size_t hidden, std::vector<std::uint8_t>& connected);

struct Machine {
    std::size_t visible = 0, hidden = 0;
    std::vector<std::uint8_t> connected;  // N x N, 1 where a weight joins the two units
    std::vector<double> weights;          // N x N, symmetric, 0 where not connected
    std::vector<double> biases;           // N
    std::size_t Units() const { return visible + hidden; }
    // Whether only visible-hidden pairs are joined (the restricted machine).
    bool Restricted() const;
};

// The most units the exact method sums every state of; a restricted machine's exact
// log-likelihood sums the visible states alone, up to the same count of visible units.
inline constexpr std::size_t kMostExactUnits = 20;

struct BoltzmannOptions {
    Method method = Method::exact;
    int cd_steps = 1;           // k of CD-k
    int epochs = 100;
    double rate = 0.1;          // the learning rate eta
    std::uint64_t seed = 1;     // the first weights' draw and every sample's
    int epochs_done = 0;        // epochs already trained: the next one is done + 1, its draws its own
    // Sampling (Method::sample): the annealing schedule's sweeps at each temperature, down to the
    // last, at which statistics are collected over stat_sweeps more; and noisy clamping, a clamped
    // unit read as flipped with these probabilities (on to off, off to on). The original's
    // schedule (Ackley, Hinton and Sejnowski: 2 sweeps at 20, 2 at 15, 2 at 12, 4 at 10), its
    // temperatures over 10, so that it ends at T = 1, the machine the exact statistics and the
    // log-likelihood are of.
    std::vector<std::pair<int, double>> schedule = {{2, 2.0}, {2, 1.5}, {2, 1.2}, {4, 1.0}};
    int stat_sweeps = 10;
    int samples = 5;            // annealed runs a pattern and free runs a pattern, each epoch
    double noisy_off = 0.15, noisy_on = 0.05;
};

// The machine's first weights: small random values (uniform in +-0.05) on its connections, 0
// biases, from the seed.
Machine NewMachine(std::size_t visible, std::size_t hidden, std::vector<std::uint8_t> connected, std::uint64_t seed);

// Why these options cannot train this machine (too many units for exact, CD on a machine that is
// not restricted); empty if they can.
std::string CheckBoltzmann(const Machine& machine, const BoltzmannOptions& options);

// The mean log-likelihood of the patterns (V cells each, 0/1), exact where the states can be
// summed (all units up to kMostExactUnits, or for a restricted machine the visible ones); none
// where they cannot.
std::optional<double> LogLikelihood(const Machine& machine, const std::vector<std::vector<std::uint8_t>>& patterns);
// The states' probabilities p(v) of every visible state, 2^V of them (bit i of the index is
// visible unit i), where LogLikelihood can sum them.
std::optional<std::vector<double>> VisibleDistribution(const Machine& machine);

// Trains the machine on the patterns for options.epochs epochs (numbered on from options.epochs_done),
// each one update from the statistics of all the patterns; called after each epoch with it and
// the log-likelihood then. Stops early where StopRequested (base/parallel.h). Training for a
// epochs and then b more from epochs_done = a gives the bits of a + b at once.
using EpochDone = std::function<void(int epoch, std::optional<double> log_likelihood)>;
void Train(Machine& machine, const std::vector<std::vector<std::uint8_t>>& patterns, const BoltzmannOptions& options,
           const EpochDone& done);

// k Gibbs sweeps at T = 1 from a state (N units), every unit in order each sweep (a restricted
// machine: all hidden, then all visible), the states after each sweep; clamped units (1) keep
// their values.
std::vector<std::vector<std::uint8_t>> GibbsChain(const Machine& machine, std::vector<std::uint8_t> state, int sweeps,
                                                  std::uint64_t seed, const std::vector<std::uint8_t>& clamped = {});

// Each hidden unit's mean <s_j> with the visible units clamped to the pattern: sigma(c_j + sum of
// w_ij v_i) for a restricted machine, summed over every hidden state where the units are few
// enough (kMostExactUnits); none otherwise.
std::optional<std::vector<double>> HiddenMeans(const Machine& machine, const std::vector<std::uint8_t>& pattern);

const char* Name(Method method);

}  // namespace hopfield
