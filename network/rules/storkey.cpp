#include "rules/storkey.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "kernels/kernels.h"
#include "rules/matrix.h"
#include "rules/rule.h"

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

}  // namespace hopfield

namespace hopfield {

namespace {

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning& learning)
{
    return MatrixRule(Storkey(stored->patterns, stored->neurons, learning), stored->neurons, /*energy*/ true);
}

double KeptBytes(const Settings&, double, double n) { return 8.0 * n * n + 8.0 * n; }  // W, each row's tolerance
double LearningBytes(const Settings&, double, double n) { return 16.0 * n; }        // the net inputs and the pattern at hand
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kStorkeyRule = {Rule::storkey, "storkey", nullptr, /*weights*/ true, /*energy*/ true, /*noise*/ true,
                                       /*phase*/ true, /*sparse*/ true, Learn, KeptBytes, LearningBytes, NoCheck,
                                       /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
