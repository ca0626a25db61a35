// The pseudo-inverse ("projection") rule (Personnaz, Guyon and Dreyfus, 1986; Kanter and
// Sompolinsky, 1987): W = X (X^T X)^+ X^T for the patterns as the columns of X, less its diagonal,
// so that every pattern is a fixed point up to P = N whatever their overlaps. The memory keeps
// (X^T X)^+ and the diagonal, never the N by N W (memory/memory.h).
#pragma once

#include <cstddef>
#include <vector>

#include "base/exact.h"

namespace hopfield {

// What the rule keeps of the patterns: G^+ = (X^T X)^+, P by P, row-major, and the diagonal of
// X G^+ X^T, w_ii; the same bits everywhere (pinv.cpp says how). Both empty where a stop was asked for.
struct Projection {
    std::vector<double> inverse, diagonal;
};
Projection LearnProjection(const std::vector<std::vector<Cell>>& patterns, std::size_t n);
// The rule's N by N weights from that inverse, diagonal 0.
std::vector<double> ProjectionWeights(const std::vector<std::vector<Cell>>& patterns, std::size_t n,
                                      const std::vector<double>& inverse);

}  // namespace hopfield
