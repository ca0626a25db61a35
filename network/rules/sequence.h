// The sequence rule: asymmetric weights that carry each stored pattern into the next, so that sync
// updates play the patterns in order, as a cycle (the pattern after the last is the first):
//   w_ij = sum over mu of xi_i^(mu+1) xi_j^mu, i != j; w_ii = 0
// kept, as hebb's are, as integers N times the weights of the 1/N scale. The net input is taken
// from the overlaps m_mu = xi^mu . s without forming W:
//   h_i = sum over mu of xi_i^(mu+1) m_mu - s_i sum over mu of xi_i^(mu+1) xi_i^mu
// W is not symmetric, so the dynamics have no energy function.
#pragma once

#include "base/state.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hopfield {

// What the rule keeps beside the patterns: the next pattern's value at neuron i for each mu (at
// i * P + mu), and each neuron's own term, the diagonal left out.
struct SequenceTables {
    std::vector<Cell> next_by_neuron;
    std::vector<std::int32_t> self;
};
SequenceTables LearnSequence(const std::vector<State>& patterns, std::size_t neurons);

// N h_i of neuron i in state s_i, from the overlaps of the state with every pattern.
std::int64_t SequenceNetInput(const SequenceTables& tables, std::size_t i, std::span<const std::int64_t> overlaps, Cell s);

// W, N x N row-major, into w.
void SequenceWeights(const std::vector<State>& patterns, std::size_t neurons, std::span<double> w);

}  // namespace hopfield
