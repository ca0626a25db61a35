#include "rules/storkey.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "kernels/kernels.h"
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

namespace hopfield {

namespace {

class StorkeyRule : public LearnedRule {
public:
    StorkeyRule(std::shared_ptr<const Stored> stored, const Learning& learning) : n_(stored->neurons)
    {
        weights_ = Storkey(stored->patterns, n_, learning);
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
        std::vector<double> h(n_);
        RowsTimes(weights_.data(), n_, state, h.data());
        return StorkeyEnergy(state, h.data());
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

    std::size_t n_;
    std::vector<double> weights_;    // W, in groups of kGroup rows
    std::vector<double> tolerance_;  // |net input| at or below this is 0
};

// Every neuron's net input, kept by the changes' columns.
class StorkeyState : public RuleState {
public:
    explicit StorkeyState(const StorkeyRule& rule) : rule_(rule), net_(rule.n_) {}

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
        const double h = net_[i];
        return std::fabs(h) <= rule_.tolerance_[i] ? 0 : (h > 0 ? 1 : -1);
    }
    double NetInput(std::size_t i, Cell) override { return net_[i]; }
    // Energy's own sum, of the same net inputs, where they were summed afresh.
    double Energy(std::span<const Cell> state) override { return fresh_ ? StorkeyEnergy(state, net_.data()) : rule_.Energy(state); }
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
    const StorkeyRule& rule_;
    std::vector<double> net_;  // the net input of each neuron,
    bool fresh_ = false;       // summed afresh from the state (not by the changes' columns)
};

std::unique_ptr<RuleState> StorkeyRule::NewState(const Settings&) const { return std::make_unique<StorkeyState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning& learning)
{
    return std::make_shared<const StorkeyRule>(stored, learning);
}

double KeptBytes(const Settings&, double, double n) { return 8.0 * n * n + 8.0 * n; }  // W, each row's tolerance
double LearningBytes(const Settings&, double, double n) { return 16.0 * n; }        // the net inputs and the pattern at hand
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kStorkeyRule = {Rule::storkey, "storkey", nullptr, /*weights*/ true, /*energy*/ true, /*noise*/ true,
                                       /*phase*/ true, /*sparse*/ true, Learn, KeptBytes, LearningBytes, NoCheck};

}  // namespace hopfield
