#include "rules/storkey.h"

#include <algorithm>

#include "base/parallel.h"
#include "kernels/kernels.h"

namespace hopfield {

std::vector<double> Storkey(const std::vector<std::vector<Cell>>& patterns, std::size_t n,
                            const std::function<void(std::size_t)>& learning)
{
    std::vector<double> w(n * n, 0.0);
    std::vector<double> h(n), xi(n);
    const double size = static_cast<double>(n);
    for (std::size_t mu = 0; mu < patterns.size(); ++mu) {
        if (learning) learning(mu);
        const std::vector<Cell>& pattern = patterns[mu];
        std::copy(pattern.begin(), pattern.end(), xi.begin());
        // h_i = sum over k of w_ik xi_k; with w_ii = 0, h_ij = h_i - w_ij xi_j.
        ParallelFor(n, [&](std::size_t i) {
            double sum = 0.0;
            const double* row = &w[i * n];
            for (std::size_t k = 0; k < n; ++k) sum += row[k] * xi[k];
            h[i] = sum;
        });
        // Row by row, in place: row i reads only its own old weights and h. The two corrections
        // are added before they are subtracted, and addition commutes, so w_ij and w_ji come out
        // equal to the bit.
        ParallelFor(n, [&](std::size_t i) {
            double* row = &w[i * n];
            const double xi_i = xi[i], h_i = h[i];
            for (std::size_t j = 0; j < n; ++j) {
                const double wij = row[j];
                const double hij = h_i - wij * xi[j];
                const double hji = h[j] - wij * xi_i;
                row[j] = wij + (xi_i * xi[j] - (xi_i * hji + hij * xi[j])) / size;
            }
            row[i] = 0.0;
        });
    }
    return w;
}

// A group's rows are the same stretch of memory in either form, so one group at a time is copied.
void Group(std::vector<double>& w, std::size_t n)
{
    std::vector<double> rows(kGroup * n);
    for (std::size_t first = 0; first < n; first += kGroup) {
        const std::size_t count = std::min(kGroup, n - first);
        double* group = &w[first * n];
        std::copy_n(group, count * n, rows.begin());
        for (std::size_t r = 0; r < count; ++r)
            for (std::size_t j = 0; j < n; ++j) group[j * count + r] = rows[r * n + j];
    }
}

// h[i] = the sum over j, in increasing j, of w_ij s_j, for each of the n rows of w (in groups): the

// bits of that loop row by row. The groups run on every core.
void RowsTimes(const double* w, std::size_t n, std::span<const Cell> s, double* h)
{
    ParallelFor((n + kGroup - 1) / kGroup, [&](std::size_t g) {
        const std::size_t first = g * kGroup;
        GroupTimes(w + first * n, std::min(kGroup, n - first), n, s.data(), h + first);
    });
}

double StorkeyEnergy(std::span<const Cell> state, const double* h)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < state.size(); ++i)
        if (state[i] != 0) sum += state[i] * h[i];
    return -0.5 * sum;
}

}  // namespace hopfield
