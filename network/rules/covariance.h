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
//
// The memory keeps counts, not weights: C_ij, the patterns in which cells i and j are both on
// (C_ii = r_i, the patterns in which cell i is), so that
//   w_ij = (C_ij - a (r_i + r_j) + a^2 P) / (N a (1 - a)).
// A state's net inputs are then sums of integers (S_i = sum over j of C_ij s_j, the cells on,
// their r's summed) with a, a^2 P and the division applied once at the end, in one order: the
// same bits however the sums were reached, afresh or by the changes, in any run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hopfield {

// The most patterns a covariance memory counts: C_ij is kept in 16 bits.
inline constexpr std::size_t kCovarianceMostPatterns = 65535;

// The fraction of the patterns' cells that are on (patterns -1/+1, +1 on).
double MeanActivity(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons);

// Each pattern's fraction of cells on, in pattern order.
std::vector<double> Activities(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons);

// The overlap of a 0/1 state with a pattern, from N and the cells on in the pattern, in the state
// and in both: the correlation of their deviations from the activity a,
//   sum (xi_i - a)(s_i - a) / sqrt(sum (xi_i - a)^2 sum (s_i - a)^2)
// 1 exactly at the pattern, about 0 for an unrelated one, never past -1 or 1 (Cauchy-Schwarz);
// at a = 1/2 it is the -1/+1 overlap xi . x / N. The pattern's own activity may differ from a,
// which a plain sum (xi_i - a) s_i / (N a (1 - a)) would carry past 1.
double SparseOverlap(std::size_t neurons, std::size_t pattern_on, std::size_t state_on, std::size_t both_on, double activity);

// theta where none is given: halfway between a stored pattern's net inputs at its on cells and
// at its off cells.
double DefaultThreshold(double activity);

// What the rule learns from P patterns of N cells.
struct CovarianceCounts {
    std::size_t neurons = 0, patterns = 0;
    double activity = 0.0;                // a
    double threshold = 0.0;               // theta
    double scale = 0.0;                   // N a (1 - a)
    double squared = 0.0;                 // a^2 P
    double scaled_threshold = 0.0;        // theta N a (1 - a): what a net input's sum is held against
    std::vector<std::uint16_t> together;  // C, N x N row-major; symmetric, so row j is column j
};
CovarianceCounts CountTogether(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons, double activity,
                               double threshold);

// w_ij by the counts; 0 on the diagonal.
double CovarianceWeight(const CovarianceCounts& counts, std::size_t i, std::size_t j);

// N a (1 - a) h_i for a neuron of r_i patterns on, of value s_i, in a state of `on` cells on whose
// r's sum to `counts` and whose C_ij's sum to S_i:
//   together = S_i - r_i s_i,  apart = r_i (on - s_i) + counts - r_i s_i,  others = on - s_i
//   sum = together - a apart + a^2 P others
// the three integers exact (as doubles, below 2^53), then rounded in this order, never fused.
// Every run of the rule (a memory's steps, capacity's kernel four or eight neurons at a time)
// forms it so.
inline double CovarianceSum(double together, double apart, double others, double activity, double squared)
{
    return together - activity * apart + squared * others;
}
// Where that sum stands against theta N a (1 - a): 1 above, -1 below, 0 at it. A sum within a
// billionth of the size of its terms of the threshold is at it: the rule's a and theta carry
// rounding, and a net input at the threshold in exact arithmetic (frequent where a is a round
// fraction) must meet the tie rule, not the sign of a rounding error.
inline int CovarianceSign(double together, double apart, double others, double activity, double squared, double threshold)
{
    const double beyond = CovarianceSum(together, apart, others, activity, squared) - threshold;
    const double size = together + activity * apart + squared * others + (threshold < 0.0 ? -threshold : threshold);
    const double tolerance = 1e-9 * size;
    return (beyond > tolerance) - (beyond < -tolerance);
}

// A 0/1 state's sums: S_i for each neuron, how many cells are on, and the sum of their r's.
struct CovarianceSums {
    std::vector<std::int64_t> together;
    std::int64_t on = 0, counts = 0;
};
// The sums of state s, afresh.
void SumCovariance(const CovarianceCounts& counts, std::span<const std::int8_t> s, CovarianceSums& sums);
// The sums after neuron j's value changes by delta (1: turned on, -1: off).
void ChangeCovariance(const CovarianceCounts& counts, std::size_t j, int delta, CovarianceSums& sums);
// CovarianceSign of neuron i of value s_i: whether its net input is above the threshold.
int CovarianceSignOf(const CovarianceCounts& counts, const CovarianceSums& sums, std::size_t i, std::int8_t s_i);
// h_i = sum over j != i of w_ij s_j.
double CovarianceNetInput(const CovarianceCounts& counts, const CovarianceSums& sums, std::size_t i, std::int8_t s_i);
// -1/2 sum over i of s_i h_i + theta sum over i of s_i, in increasing i.
double CovarianceEnergy(const CovarianceCounts& counts, const CovarianceSums& sums, std::span<const std::int8_t> s);

}  // namespace hopfield
