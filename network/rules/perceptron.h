// The perceptron rule: each neuron's row of weights (w_ii = 0) learned from the stored patterns by
// the perceptron's corrections, until every pattern's stability xi_i h_i / |w_i| is above the
// margin kappa, or until the most epochs. Rows are scaled to |w_i| = 1, so that a neuron's net
// input at a pattern is that pattern's stability. The weights are not symmetric: no energy.
//
// Learning is in integers, exact: row i's weights are sum over mu of c_i^mu xi_i^mu xi^mu, c_i^mu
// the corrections made at pattern mu, and a pattern's field is kept for every pattern at once from
// the patterns' overlaps, so that a correction costs P additions and a check one comparison.
#pragma once

#include <cstddef>
#include <vector>

#include "base/state.h"
#include "rules/rule.h"

namespace hopfield {

// The most epochs learning takes unless told otherwise: enough for N up to a few thousand below
// Gardner's bound at margin 0.
inline constexpr int kPerceptronEpochs = 1000;
// The most epochs these settings give learning.
inline int PerceptronEpochs(const Settings& settings) { return settings.max_epochs > 0 ? settings.max_epochs : kPerceptronEpochs; }

struct PerceptronLearned {
    std::vector<double> weights;          // N x N, row-major, each row of length 1 (or all 0)
    std::size_t epochs = 0;               // the epochs taken by the slowest row
    std::vector<std::size_t> rows_short;  // the rows that did not reach the margin, in increasing order
};

// Learns the N-cell bipolar patterns' rows, patterns in their order within each epoch; a row is
// done at the first epoch that corrects nothing. Rows run on every core; a stop (StopRequested)
// leaves them cut short.
PerceptronLearned Perceptron(const Stored& stored, double margin, int max_epochs);
// The same with thinned connections (settings.connections below 1): each row learned with the
// inputs it keeps alone (rules/transform.h's ConnectionKept), the others 0, to settings.margin.
PerceptronLearned PerceptronKept(const Stored& stored, const Settings& settings, int max_epochs);

// The inputs a row learns with: N - 1, or about c (N - 1) of them with thinned connections.
inline std::size_t RowInputs(std::size_t neurons, const Settings& settings)
{
    const double inputs = static_cast<double>(neurons > 0 ? neurons - 1 : 0);
    return static_cast<std::size_t>(settings.connections < 1.0 ? inputs * settings.connections + 0.5 : inputs);
}

// Gardner's alpha_c(kappa) = 1 / integral from -kappa to infinity of Dt (t + kappa)^2: the most
// random patterns a neuron, P/N as N grows, that any weights hold at stability kappa (2 at 0).
double GardnerMargin(double kappa);
// Cover's count: the chance that a random labelling of P points in general position in d
// dimensions is separable by a plane through the origin, 2^(1-P) sum over k < d of C(P-1, k):
// 1 up to P = d, 1/2 at P = 2d. A row of N neurons has d = N - 1 inputs.
double CoverSeparable(std::size_t points, std::size_t dimensions);

}  // namespace hopfield
