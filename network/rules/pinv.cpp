// The projection (pseudo-inverse) rule. Eigen computes (X^T X)^+, a P by P matrix; the N by N
// product is a plain loop. Eigen's vector code and its cache-size-dependent blocking would change
// the order of the sums from one machine to the next, so this file alone includes Eigen, without
// vectorisation and with fixed cache sizes: the weights come out the same to the bit everywhere.
#define EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "rules/pinv.h"
#include "base/parallel.h"

namespace hopfield {

std::vector<double> GramInverse(const std::vector<std::vector<Cell>>& patterns, std::size_t n)
{
    Eigen::setCpuCacheSizes(32 * 1024, 512 * 1024, 8 * 1024 * 1024);
    const Eigen::Index p = static_cast<Eigen::Index>(patterns.size());
    // The Gram matrix, exactly: pattern mu times pattern nu.
    Eigen::MatrixXd gram(p, p);
    for (Eigen::Index mu = 0; mu < p; ++mu)
        for (Eigen::Index nu = mu; nu < p; ++nu) {
            std::int64_t sum = 0;
            const auto& a = patterns[static_cast<std::size_t>(mu)];
            const auto& b = patterns[static_cast<std::size_t>(nu)];
            for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
            gram(mu, nu) = gram(nu, mu) = static_cast<double>(sum);
        }
    const Eigen::MatrixXd inverse = Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd>(gram).pseudoInverse();
    std::vector<double> out(static_cast<std::size_t>(p * p));
    for (Eigen::Index mu = 0; mu < p; ++mu)
        for (Eigen::Index nu = 0; nu < p; ++nu) out[static_cast<std::size_t>(mu * p + nu)] = inverse(mu, nu);
    return out;
}

std::vector<double> ProjectionWeights(const std::vector<std::vector<Cell>>& patterns, std::size_t n,
                                      const std::vector<double>& inverse)
{
    // a = X (X^T X)^+, N by P; then row i of the weights is sum over nu of a_i,nu times pattern nu,
    // for the columns j >= i, mirrored below the diagonal.
    const std::size_t count = patterns.size();
    std::vector<double> a(n * count, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t nu = 0; nu < count; ++nu) {
            double sum = 0.0;
            for (std::size_t mu = 0; mu < count; ++mu) sum += patterns[mu][i] * inverse[mu * count + nu];
            a[i * count + nu] = sum;
        }
    // Eight rows at a time, so that each pattern is read once for eight rows; each weight is
    // summed over nu in order, whatever the blocking.
    std::vector<double> x(count * n);
    for (std::size_t nu = 0; nu < count; ++nu) std::copy(patterns[nu].begin(), patterns[nu].end(), x.begin() + static_cast<std::ptrdiff_t>(nu * n));
    std::vector<double> w(n * n, 0.0);
    constexpr std::size_t kBlock = 8;
    ParallelFor((n + kBlock - 1) / kBlock, [&](std::size_t block) {
        const std::size_t first = block * kBlock, last = std::min(first + kBlock, n);
        for (std::size_t nu = 0; nu < count; ++nu) {
            const double* xi = &x[nu * n];
            for (std::size_t i = first; i < last; ++i) {
                const double coefficient = a[i * count + nu];
                double* row = &w[i * n];
                for (std::size_t j = i + 1; j < n; ++j) row[j] += coefficient * xi[j];
            }
        }
    });
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) w[j * n + i] = w[i * n + j];
    // A weight that is 0 in exact arithmetic comes out as a rounding error near 1e-16; it is 0.
    double largest = 0.0;
    for (double v : w) largest = std::max(largest, std::fabs(v));
    for (double& v : w)
        if (std::fabs(v) <= 1e-12 * largest) v = 0.0;
    return w;
}

}  // namespace hopfield
