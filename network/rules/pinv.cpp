// The projection (pseudo-inverse) rule. The Gram matrix G = X^T X is exact in integers. Where it is
// positive definite (the patterns independent, as random ones are below P = N) it is factorised
// here as G = U^T U and inverted from U, each value's sums in one fixed order that neither the
// number of threads nor the vector instructions change: every loop below either sums one value's
// terms in a plain scalar order or runs lanes that never meet (y[j] += a x[j]). Where it is
// singular, Eigen's complete orthogonal decomposition gives the pseudo-inverse, without
// vectorisation and with fixed cache sizes, which would otherwise change the order of its sums
// from one machine to the next. Both ways, the weights come out the same to the bit everywhere.
#define EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/kernels.h"
#include "rules/overlaps.h"
#include "rules/pinv.h"
#include "base/parallel.h"

namespace hopfield {

namespace {

// y[j] += a x[j] for j < n: each value on its own, so that the lanes of a vector never meet.
template <typename X>
void AddTimes(double* y, double a, const X* x, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j) y[j] += a * static_cast<double>(x[j]);
}

// Columns a task takes at a time: a block of a row that stays in the cache while rows pass over it.
constexpr std::size_t kBlockColumns = 256;

// The patterns one after another, as rows of cells.
std::vector<std::int8_t> Rows(const std::vector<std::vector<Cell>>& patterns, std::size_t n)
{
    std::vector<std::int8_t> x(patterns.size() * n);
    for (std::size_t mu = 0; mu < patterns.size(); ++mu) std::copy(patterns[mu].begin(), patterns[mu].end(), x.begin() + static_cast<std::ptrdiff_t>(mu * n));
    return x;
}

// G = X^T X, exactly, P by P.
std::vector<double> Gram(const std::vector<std::int8_t>& x, std::size_t p, std::size_t n)
{
    std::vector<double> gram(p * p);
    ParallelFor(p, [&](std::size_t mu) {
        for (std::size_t nu = mu; nu < p; ++nu)
            gram[mu * p + nu] = gram[nu * p + mu] = static_cast<double>(DotCells(&x[mu * n], &x[nu * n], n));
    });
    return gram;
}

// U with G = U^T U, upper triangular, in place of G's upper triangle (row k holds U's row k from
// its diagonal on; below the diagonal is left as work). False where a pivot is at most tolerance:
// G is singular within rounding, and U is not finished. A value of U is G's less the terms of the
// rows above it, taken in row order, divided by its row's pivot.
bool Factorise(std::vector<double>& g, std::size_t p, double tolerance)
{
    for (std::size_t k = 0; k < p; ++k) {
        if (StopRequested()) return false;
        double* row = &g[k * p];
        if (!(row[k] > tolerance)) return false;
        const double pivot = std::sqrt(row[k]);
        for (std::size_t j = k; j < p; ++j) row[j] /= pivot;
        // The rows below, each from its diagonal on, less this row's terms: column blocks apart.
        const std::size_t rest = p - (k + 1), blocks = (rest + kBlockColumns - 1) / kBlockColumns;
        const auto update = [&](std::size_t block) {
            const std::size_t first = k + 1 + block * kBlockColumns, last = std::min(p, first + kBlockColumns);
            for (std::size_t i = k + 1; i < last; ++i) {
                const std::size_t from = std::max(i, first);
                AddTimes(&g[i * p + from], -row[i], &row[from], last - from);
            }
        };
        if (rest * rest < 65536) for (std::size_t b = 0; b < blocks; ++b) update(b);
        else ParallelFor(blocks, update);
    }
    return true;
}

// G^-1 = V V^T with V = U^-1; Y = V^T = U^-T, lower triangular, solves U^T Y = I row by row:
// Y[k] = (e_k - sum over r < k of U[r][k] Y[r]) / U[k][k]. Then G^-1[a][b] = sum over k of
// Y[k][a] Y[k][b], in increasing k.
std::vector<double> InverseFromFactor(const std::vector<double>& u, std::size_t p, std::vector<double>& y)
{
    y.assign(p * p, 0.0);
    for (std::size_t k = 0; k < p && !StopRequested(); ++k) {
        double* row = &y[k * p];
        row[k] = 1.0;
        const std::size_t blocks = (k + kBlockColumns) / kBlockColumns;  // columns 0..k
        const auto solve = [&](std::size_t block) {
            const std::size_t first = block * kBlockColumns, last = std::min(k + 1, first + kBlockColumns);
            for (std::size_t r = first; r < k; ++r) AddTimes(&row[first], -u[r * p + k], &y[r * p + first], std::min(r + 1, last) - first);
        };
        if (k * k < 65536) for (std::size_t b = 0; b < blocks; ++b) solve(b);
        else ParallelFor(blocks, solve);
        const double pivot = u[k * p + k];
        for (std::size_t j = 0; j <= k; ++j) row[j] /= pivot;
    }
    // Row a from its diagonal on, then mirrored: [b][a] is [a][b].
    std::vector<double> inverse(p * p, 0.0);
    ParallelFor(p, [&](std::size_t a) {
        double* out = &inverse[a * p];
        for (std::size_t k = a; k < p; ++k) AddTimes(out + a, y[k * p + a], &y[k * p + a], k + 1 - a);
    });
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = a + 1; b < p; ++b) inverse[b * p + a] = inverse[a * p + b];
    return inverse;
}

}  // namespace

namespace {

// The neurons' sums of squares or products, a block of kBlockColumns neurons a task: for each row
// k of m (P by P), t = sum over r < its length of m[k][r] x_r (the patterns' cells in that block),
// then out += t t (squares) or x_k t. Four rows of m at a time read each pattern's cells once for
// four sums; every sum runs over r in increasing order, each neuron in a lane of its own.
std::vector<double> NeuronSums(const std::vector<double>& m, std::size_t p, const std::vector<std::int8_t>& x, std::size_t n,
                               bool lower, bool squares)
{
    std::vector<double> out(n, 0.0);
    ParallelFor((n + kBlockColumns - 1) / kBlockColumns, [&](std::size_t block) {
        const std::size_t first = block * kBlockColumns, count = std::min(n, first + kBlockColumns) - first;
        // The block's cells as doubles, once: widened for every row of m, they would cost as much as the sums.
        std::vector<double> t(4 * kBlockColumns), cells(p * count);
        for (std::size_t r = 0; r < p; ++r) std::copy_n(&x[r * n + first], count, &cells[r * count]);
        for (std::size_t k0 = 0; k0 < p; k0 += 4) {
            const std::size_t rows = std::min<std::size_t>(4, p - k0), length = lower ? k0 + rows : p;
            std::fill(t.begin(), t.end(), 0.0);
            for (std::size_t r = 0; r < length; ++r)
                for (std::size_t q = 0; q < rows; ++q) {
                    // Row k0 + q of a lower triangle ends at its diagonal: nothing past it is added.
                    if (lower && r > k0 + q) continue;
                    AddTimes(&t[q * kBlockColumns], m[(k0 + q) * p + r], &cells[r * count], count);
                }
            for (std::size_t q = 0; q < rows; ++q) {
                const double* tq = &t[q * kBlockColumns];
                const std::int8_t* xk = &x[(k0 + q) * n + first];
                for (std::size_t i = 0; i < count; ++i) out[first + i] += squares ? tq[i] * tq[i] : static_cast<double>(xk[i]) * tq[i];
            }
        }
    });
    return out;
}

}  // namespace

Projection LearnProjection(const std::vector<std::vector<Cell>>& patterns, std::size_t n)
{
    const std::size_t p = patterns.size();
    const std::vector<std::int8_t> x = Rows(patterns, n);
    std::vector<double> gram = Gram(x, p, n);
    if (StopRequested()) return {};
    // A pivot this small is rounding: the patterns are dependent (always so past P = N).
    const double tolerance = static_cast<double>(std::max(p, n)) * std::numeric_limits<double>::epsilon() * static_cast<double>(n);
    if (p <= n) {
        std::vector<double> u = gram;
        if (Factorise(u, p, tolerance)) {
            // G^-1 = Y^T Y: w_ii = x_i^T G^-1 x_i = |Y x_i|^2.
            std::vector<double> y;
            Projection out{InverseFromFactor(u, p, y), {}};
            if (!StopRequested()) out.diagonal = NeuronSums(y, p, x, n, true, true);
            return out;
        }
        if (StopRequested()) return {};
    }
    Eigen::setCpuCacheSizes(32 * 1024, 512 * 1024, 8 * 1024 * 1024);
    const Eigen::Index size = static_cast<Eigen::Index>(p);
    Eigen::MatrixXd matrix(size, size);
    for (Eigen::Index mu = 0; mu < size; ++mu)
        for (Eigen::Index nu = 0; nu < size; ++nu) matrix(mu, nu) = gram[static_cast<std::size_t>(mu) * p + static_cast<std::size_t>(nu)];
    const Eigen::MatrixXd inverse = Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd>(matrix).pseudoInverse();
    Projection out;
    out.inverse.resize(p * p);
    for (Eigen::Index mu = 0; mu < size; ++mu)
        for (Eigen::Index nu = 0; nu < size; ++nu) out.inverse[static_cast<std::size_t>(mu) * p + static_cast<std::size_t>(nu)] = inverse(mu, nu);
    // w_ii = sum over mu of x_i^mu (G^+ x_i)_mu.
    out.diagonal = NeuronSums(out.inverse, p, x, n, false, false);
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
    constexpr std::size_t kRows = 8;
    ParallelFor((n + kRows - 1) / kRows, [&](std::size_t block) {
        const std::size_t first = block * kRows, last = std::min(first + kRows, n);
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

namespace hopfield {

namespace {

// The memory keeps G = (X^T X)^+ and the diagonal, and works on the patterns, as
// W = X G X^T less its diagonal, never forming the N by N W.
class Pinv : public LearnedRule {
public:
    explicit Pinv(std::shared_ptr<const Stored> stored) : stored_(std::move(stored))
    {
        const Stored& s = *stored_;
        const std::size_t n = s.neurons, p = s.Count();
        Projection learned = LearnProjection(s.patterns, n);
        // Stopped, the memory is thrown away: its parts are left as they are.
        inverse_ = std::move(learned.inverse);
        diagonal_ = std::move(learned.diagonal);
        inverse_.resize(p * p);
        diagonal_.resize(n);
    }

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;

    double Energy(std::span<const Cell> state) const override
    {
        // -1/2 (m^T G m - sum of w_ii s_i^2), m = X^T s
        const std::vector<std::int64_t> overlaps = OverlapsOf(*stored_, state);
        const std::size_t p = overlaps.size();
        double quadratic = 0.0, diagonal = 0.0;
        for (std::size_t mu = 0; mu < p; ++mu) {
            double row = 0.0;
            for (std::size_t nu = 0; nu < p; ++nu) row += inverse_[mu * p + nu] * static_cast<double>(overlaps[nu]);
            quadratic += static_cast<double>(overlaps[mu]) * row;
        }
        for (std::size_t i = 0; i < stored_->neurons; ++i) diagonal += diagonal_[i] * state[i] * state[i];
        return -0.5 * (quadratic - diagonal);
    }

    void Weights(std::span<double> w) const override
    {
        const std::vector<double> projection = ProjectionWeights(stored_->patterns, stored_->neurons, inverse_);
        std::copy(projection.begin(), projection.end(), w.begin());
    }

    std::shared_ptr<const Stored> stored_;
    std::vector<double> inverse_;   // G, P by P, row-major
    std::vector<double> diagonal_;  // w_ii = sum over mu, nu of xi_i^mu G_mu,nu xi_i^nu
};

// The overlaps, and the field G m taken from them afresh when they have changed, so that no
// rounding gathers from step to step: h_i = xi_i . field - w_ii s_i.
class PinvState : public OverlapState {
public:
    explicit PinvState(const Pinv& rule) : OverlapState(*rule.stored_), rule_(rule), field_(overlaps_.size()) {}

    void Start(std::span<const Cell> state) override
    {
        OverlapState::Start(state);
        stale_ = true;
    }
    void Change(std::size_t i, int delta) override
    {
        OverlapState::Change(i, delta);
        stale_ = true;
    }
    int Sign(std::size_t i, Cell s) override
    {
        const double h = Sum(i, s);
        const double tolerance = kTieTolerance * (scale_ + std::fabs(rule_.diagonal_[i]));
        return std::fabs(h) <= tolerance ? 0 : (h > 0 ? 1 : -1);
    }
    double NetInput(std::size_t i, Cell s) override { return Sum(i, s); }
    double Energy(std::span<const Cell> state) override { return rule_.Energy(state); }

private:
    double Sum(std::size_t i, Cell s)
    {
        UpdateField();
        const Cell* xi = Row(i);
        double h = -rule_.diagonal_[i] * s;
        for (std::size_t mu = 0; mu < field_.size(); ++mu) h += xi[mu] * field_[mu];
        return h;
    }
    void UpdateField()
    {
        if (!stale_ || field_.empty()) return;
        const std::size_t p = field_.size();
        const double* g = rule_.inverse_.data();
        scale_ = 0.0;
        for (std::size_t nu = 0; nu < p; ++nu) {
            double sum = 0.0;
            for (std::size_t mu = 0; mu < p; ++mu) sum += g[nu * p + mu] * static_cast<double>(overlaps_[mu]);
            field_[nu] = sum;
            scale_ += std::fabs(sum);
        }
        stale_ = false;
    }

    const Pinv& rule_;
    std::vector<double> field_;
    double scale_ = 0.0;  // the sum of |field|, the size of a net input's terms
    bool stale_ = true;   // the overlaps changed since field_ was computed
};

std::unique_ptr<RuleState> Pinv::NewState(const Settings&) const { return std::make_unique<PinvState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning&)
{
    return std::make_shared<const Pinv>(stored);
}

double KeptBytes(const Settings&, double p, double n) { return 8.0 * p * p + 8.0 * n; }  // G, the diagonal
double LearningBytes(const Settings&, double p, double) { return 34.0 * p * p; }  // X^T X, its decomposition, the pseudo-inverse (measured)
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kPinvRule = {Rule::pinv, "pinv", nullptr, /*weights*/ true, /*energy*/ true, /*noise*/ true, /*phase*/ true,
                                    /*sparse*/ true, Learn, KeptBytes, LearningBytes, NoCheck,
                                    /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
