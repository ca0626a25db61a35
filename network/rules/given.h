// Weights given, not learned: any N x N matrix, run as the other rules' weights are (rules/matrix.h),
// for the exercises that change a memory's weights by hand. Symmetric weights (w_ij = w_ji to the
// bit) have the energy -1/2 s.W.s, which async updates never raise; others have none (NaN). The
// diagonal is taken as given: a neuron's own weight counts in its net input.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "rules/rule.h"

namespace hopfield {

// Why w cannot be a memory's weights (a value that is not a finite number, and where); empty if it can.
std::string CheckGivenWeights(const std::vector<double>& w, std::size_t n);
// The rule of the N x N weights w (row-major), checked by CheckGivenWeights.
std::shared_ptr<const LearnedRule> GivenRule(std::vector<double> w, std::size_t n);

}  // namespace hopfield
