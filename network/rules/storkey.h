// The storkey rule (Storkey, 1997): each pattern learned in turn, with the local fields of the
// weights so far taken off, so that patterns interfere less than under hebb's rule:
//   w_ij += (xi_i xi_j - xi_i h_ji - h_ij xi_j) / N,  h_ij = sum over k != i, j of w_ik xi_k
// The weights are run as they are learned (rules/matrix.h).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "base/exact.h"

namespace hopfield {

// The N by N weights of the patterns (each N cells of -1 and 1), row-major, diagonal 0, learned in
// the patterns' order; learning(mu) is called before pattern mu where given. w_ij and w_ji come out
// equal to the bit.
std::vector<double> Storkey(const std::vector<std::vector<Cell>>& patterns, std::size_t n,
                            const std::function<void(std::size_t)>& learning);
}  // namespace hopfield
