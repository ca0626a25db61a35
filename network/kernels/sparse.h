// The covariance rule's inner loops in capacity's runs (experiments/sparse_capacity.cpp): a row of
// 16-bit counts added to 32-bit sums or taken from them, and which neurons of a stretch a state's
// sums would change. Plain loops (order.h), compiled for each set's vectors (kernels.h), lane by
// lane the same operations: integer sums are exact, and each CovarianceSum is formed as
// rules/covariance.h says, never fused, so the bits never depend on the vectors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hopfield {

// sums[i] += row[i] (sign 1) or -= row[i] (sign -1), for i < n.
void AddCounts(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n);

// What CovarianceSum needs beside each neuron's own numbers, and what a tie does.
struct CovarianceScan {
    double activity = 0.0, squared = 0.0, threshold = 0.0;  // a, a^2 P, theta N a (1 - a)
    double on = 0.0, counts = 0.0;                          // the state's cells on, and their r's summed
    bool tie_on = false, tie_off = false;                   // a sum at the threshold turns the neuron on, off (else keeps it)
};
// change[k] = 1 where neuron k of value s[k] (0 or 1), with sums[k] and r[k], would take the other
// value, else 0, for k < n.
void CovarianceChanges(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r, const std::int32_t* s,
                       std::size_t n, std::int32_t* change);

}  // namespace hopfield
