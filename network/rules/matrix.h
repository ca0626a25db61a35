// A rule that is a real weight matrix, run as it is: storkey's learned weights, and weights given
// by the caller (rules/given.h). The weights are doubles, kept in groups of kGroup rows
// (kernels/kernels.h) for the dynamics; a run keeps every neuron's net input, changed by the
// columns of the neurons that change.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/exact.h"
#include "rules/rule.h"

namespace hopfield {

// The weights put in groups of kGroup rows in place (kernels.h: GroupTimes' layout).
void Group(std::vector<double>& w, std::size_t n);
// h[i] = the sum over j, in increasing j, of w_ij s_j, for each of the n rows of grouped weights:
// the bits of that loop row by row. The groups run on every core.
void RowsTimes(const double* w, std::size_t n, std::span<const Cell> s, double* h);
// -1/2 sum over i of s_i h_i, h the state's net inputs, in increasing i.
double MatrixEnergy(std::span<const Cell> state, const double* h);

// The learned rule of the N x N weights w (row-major). energy: whether the dynamics lower
// -1/2 s.W.s + threshold sum s (symmetric weights); where not, every energy is NaN. A neuron's
// net input is its weights' sum less threshold, within kTieTolerance of its row's absolute sum
// taken as 0, and times scale on NetInput's scale (that of the rule the weights came from).
std::shared_ptr<const LearnedRule> MatrixRule(std::vector<double> w, std::size_t n, bool energy, double threshold = 0.0,
                                              double scale = 1.0);

}  // namespace hopfield
