// The covariance rule, for patterns of low activity (a fraction a of their cells on), in 0/1
// states (Tsodyks and Feigel'man, 1988):
//   w_ij = sum over mu of (xi_i - a)(xi_j - a) / (N a (1 - a)), i != j; w_ii = 0
// with xi the patterns' 0/1 values and a their mean activity (or one given). A neuron turns on
// when its net input is above a threshold theta. For a stored pattern the net input is about
// 1 - a at its on cells and -a at its off cells, so the default theta is the midpoint, 1/2 - a.
// At a = 1/2 the weights are hebb's, sum of x_i x_j with x = 2 xi - 1, divided by N. In 0/1
// states s = (x + 1) / 2 the net input is (1/2) sum_j w_ij x_j + (1/2) sum_j w_ij, so they move
// exactly as hebb's -1/+1 states do where neuron i's threshold is half its row sum,
// (1/2) sum_j w_ij; the default 0 differs from that by those half row sums, which for random
// patterns are of the order of sqrt(P / N) / 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hopfield {

// The fraction of the patterns' cells that are on (patterns -1/+1, +1 on).
double MeanActivity(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons);

// theta where none is given: halfway between a stored pattern's net inputs at its on cells and
// at its off cells.
double DefaultThreshold(double activity);

// W, N x N row-major, into w: each weight one sum over the patterns in pattern order.
void CovarianceWeights(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons, double activity,
                       std::span<double> w);

}  // namespace hopfield
