// Contrastive divergence's statistics for the restricted machine, kept apart from the general
// machine's (boltzmann.cpp) because they are the one method that meets large data: every pattern
// on every core, the sums on the kernels' rows of doubles.
#pragma once

#include <cstdint>
#include <vector>

#include "boltzmann/boltzmann.h"

namespace hopfield {

// 1 / (1 + e^-x), from the project's own Exp.
double Sigmoid(double x);

// CD-k's statistics of one epoch (epoch from 1): clamped, each pattern's v_i p_j and v_i, p_j
// with p the hidden units' probabilities given v; free, the same of the state k Gibbs steps on
// from each pattern (hidden units sampled, then the visible ones). Averaged over the patterns,
// into N x N matrices (v_i p_j at i, V + j; v_i and p_j on the diagonal). Pattern mu draws from
// its own stream of the seed, so that the patterns can run on every core and give the same bits.
// work: what an epoch keeps of every pattern, kept for the next (a large set's hundreds of
// megabytes, which the system would otherwise hand out and take back each epoch).
struct ContrastiveWork {
    std::vector<std::uint8_t> data, ends;  // P x V: the patterns, and the states k steps on
    std::vector<double> data_p, ends_p;    // P x H: their hidden probabilities
};
void ContrastiveStatistics(const Machine& machine, const std::vector<std::vector<std::uint8_t>>& patterns, int steps, std::uint64_t seed,
                           int epoch, std::vector<double>& clamped, std::vector<double>& free, ContrastiveWork& work);

}  // namespace hopfield
