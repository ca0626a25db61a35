#include "covariance.h"

#include "parallel.h"

namespace hopfield {

double MeanActivity(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons)
{
    std::uint64_t on = 0;
    for (const std::vector<std::int8_t>& pattern : patterns)
        for (std::size_t i = 0; i < neurons; ++i) on += pattern[i] > 0;
    const double cells = static_cast<double>(patterns.size()) * static_cast<double>(neurons);
    return cells > 0.0 ? static_cast<double>(on) / cells : 0.0;
}

double DefaultThreshold(double activity) { return 0.5 - activity; }

void CovarianceWeights(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t neurons, double activity,
                       std::span<double> w)
{
    // Each pattern's cells less the activity, once; then the products, a row of W on each core
    // at a time.
    const std::size_t p = patterns.size(), n = neurons;
    std::vector<double> centred(n * p);  // neuron i's at i * P + mu
    for (std::size_t mu = 0; mu < p; ++mu)
        for (std::size_t i = 0; i < n; ++i) centred[i * p + mu] = (patterns[mu][i] > 0 ? 1.0 : 0.0) - activity;
    const double scale = static_cast<double>(n) * activity * (1.0 - activity);
    ParallelFor(n, [&](std::size_t i) {
        const double* a = &centred[i * p];
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            if (i != j) {
                const double* b = &centred[j * p];
                for (std::size_t mu = 0; mu < p; ++mu) sum += a[mu] * b[mu];
            }
            w[i * n + j] = sum / scale;
        }
    });
}

}  // namespace hopfield
