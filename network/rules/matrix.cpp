#include "rules/matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/parallel.h"
#include "kernels/kernels.h"

namespace hopfield {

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

double MatrixEnergy(std::span<const Cell> state, const double* h)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < state.size(); ++i)
        if (state[i] != 0) sum += state[i] * h[i];
    return -0.5 * sum;
}

namespace {

class Matrix : public LearnedRule {
public:
    Matrix(std::vector<double> w, std::size_t n, bool energy, double threshold, double scale)
        : n_(n), weights_(std::move(w)), energy_(energy), threshold_(threshold), scale_(scale)
    {
        tolerance_.resize(n_);
        for (std::size_t i = 0; i < n_; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < n_; ++j) sum += std::fabs(weights_[i * n_ + j]);
            tolerance_[i] = kTieTolerance * sum;
        }
        Group(weights_, n_);
    }

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;

    double Energy(std::span<const Cell> state) const override
    {
        if (!energy_) return std::numeric_limits<double>::quiet_NaN();
        std::vector<double> h(n_);
        RowsTimes(weights_.data(), n_, state, h.data());
        return MatrixEnergy(state, h.data()) + ThresholdEnergy(state);
    }

    // theta sum s: the threshold's part of the energy (0 without one).
    double ThresholdEnergy(std::span<const Cell> state) const
    {
        if (threshold_ == 0.0) return 0.0;
        double on = 0.0;
        for (Cell c : state) on += c;
        return threshold_ * on;
    }

    void Weights(std::span<double> w) const override
    {
        const std::size_t n = n_;
        ParallelFor((n + kGroup - 1) / kGroup, [&](std::size_t g) {
            const std::size_t first = g * kGroup, count = std::min(kGroup, n - first);
            const double* group = &weights_[first * n];
            for (std::size_t r = 0; r < count; ++r)
                for (std::size_t j = 0; j < n; ++j) w[(first + r) * n + j] = group[j * count + r];
        });
    }

    bool HasEnergy() const override { return energy_; }

    std::size_t n_;
    std::vector<double> weights_;    // W, in groups of kGroup rows
    std::vector<double> tolerance_;  // |net input| at or below this is 0
    bool energy_;                    // symmetric: the dynamics lower -1/2 s.W.s + theta sum s
    double threshold_;               // theta: a neuron's net input is its sum less theta
    double scale_;                   // its sum's factor on NetInput's scale
};

// Every neuron's net input, kept by the changes' columns.
class MatrixState : public RuleState {
public:
    explicit MatrixState(const Matrix& rule) : rule_(rule), net_(rule.n_) {}

    void Start(std::span<const Cell> state) override
    {
        RowsTimes(rule_.weights_.data(), rule_.n_, state, net_.data());
        fresh_ = true;
    }
    void Change(std::size_t i, int delta) override
    {
        // Column i, a group's stretch of it at a time.
        const std::size_t n = rule_.n_;
        const double* w = rule_.weights_.data();
        for (std::size_t first = 0; first < n; first += kGroup) {
            const std::size_t count = std::min(kGroup, n - first);
            const double* column = w + first * n + i * count;
            for (std::size_t r = 0; r < count; ++r) net_[first + r] += column[r] * delta;
        }
        fresh_ = false;
    }
    int Sign(std::size_t i, Cell) override
    {
        const double h = net_[i] - rule_.threshold_;
        return std::fabs(h) <= rule_.tolerance_[i] ? 0 : (h > 0 ? 1 : -1);
    }
    double NetInput(std::size_t i, Cell) override { return (net_[i] - rule_.threshold_) * rule_.scale_; }
    // Energy's own sum, of the same net inputs, where they were summed afresh.
    double Energy(std::span<const Cell> state) override
    {
        return fresh_ && rule_.energy_ ? MatrixEnergy(state, net_.data()) + rule_.ThresholdEnergy(state) : rule_.Energy(state);
    }
    // A step that changes a sixteenth of the neurons or more takes every net input afresh, for
    // about what the changes' columns cost: no rounding is carried over, and the energy of the new
    // state comes with them.
    bool Move(State& now, const State& next) override
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i < now.size(); ++i) count += next[i] != now[i];
        if (count == 0 || count * 16 < now.size()) return RuleState::Move(now, next);
        now = next;
        Start(now);
        return true;
    }

private:
    const Matrix& rule_;
    std::vector<double> net_;  // the net input of each neuron,
    bool fresh_ = false;       // summed afresh from the state (not by the changes' columns)
};

std::unique_ptr<RuleState> Matrix::NewState(const Settings&) const { return std::make_unique<MatrixState>(*this); }

}  // namespace

std::shared_ptr<const LearnedRule> MatrixRule(std::vector<double> w, std::size_t n, bool energy, double threshold, double scale)
{
    return std::make_shared<const Matrix>(std::move(w), n, energy, threshold, scale);
}

}  // namespace hopfield
