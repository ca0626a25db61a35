// The projection (pseudo-inverse) rule. Eigen computes (X^T X)^+, a P by P matrix; the N by N
// product is a plain loop. Eigen's vector code and its cache-size-dependent blocking would change
// the order of the sums from one machine to the next, so this file alone includes Eigen, without
// vectorisation and with fixed cache sizes: the weights come out the same to the bit everywhere.
#define EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_PARALLELIZE
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "rules/overlaps.h"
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
        inverse_ = GramInverse(s.patterns, n);
        diagonal_.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const Cell* xi = &s.by_neuron[i * p];
            double sum = 0.0;
            for (std::size_t mu = 0; mu < p; ++mu)
                for (std::size_t nu = 0; nu < p; ++nu) sum += xi[mu] * inverse_[mu * p + nu] * xi[nu];
            diagonal_[i] = sum;
        }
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
                                    /*sparse*/ true, Learn, KeptBytes, LearningBytes, NoCheck};

}  // namespace hopfield
