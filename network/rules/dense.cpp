// The dense associative memory (Krotov and Hopfield, 2016): E = -sum over mu of F(xi^mu . s) with
// F(x) = x^n, which stores far more patterns than hebb's n = 2. Integers throughout: a neuron's
// decision is the sign of sum over mu of F(a + xi_i) - F(a - xi_i), a = xi^mu . s - xi_i s_i,
// from a table of m^n for every overlap m = -N..N.
#include <cmath>
#include <string>

#include "base/exact.h"
#include "experiments/capacity.h"
#include "rules/overlaps.h"

namespace hopfield {

namespace {

class Dense : public LearnedRule {
public:
    Dense(std::shared_ptr<const Stored> stored, int degree) : stored_(std::move(stored)), degree_(degree)
    {
        const std::int64_t n = static_cast<std::int64_t>(stored_->neurons);
        for (std::int64_t m = -n; m <= n; ++m) power_.push_back(IntegerPower(m, degree_));
    }

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;
    double Energy(std::span<const Cell> state) const override
    {
        std::int64_t sum = 0;
        for (std::int64_t m : OverlapsOf(*stored_, state)) sum += IntegerPower(m, degree_);
        return -static_cast<double>(sum);
    }
    void Weights(std::span<double>) const override {}

    std::shared_ptr<const Stored> stored_;
    int degree_;
    std::vector<std::int64_t> power_;  // m^n for m = -N..N, at m + N
};

class DenseState : public OverlapState {
public:
    explicit DenseState(const Dense& rule) : OverlapState(*rule.stored_), rule_(rule) {}

    // sum over mu of F(xi_i + a) - F(-xi_i + a) = xi_i (F(a + 1) - F(a - 1)), a = xi . s - xi_i s_i
    int Sign(std::size_t i, Cell s) override
    {
        const Cell* xi = Row(i);
        const std::int64_t* power = rule_.power_.data() + stored_.neurons;
        std::int64_t d = 0;
        for (std::size_t mu = 0; mu < overlaps_.size(); ++mu) {
            const std::int64_t a = overlaps_[mu] - xi[mu] * s;
            d += xi[mu] * (power[a + 1] - power[a - 1]);
        }
        return SignOf(d);
    }
    double NetInput(std::size_t, Cell) override { return 0.0; }
    double Energy(std::span<const Cell> state) override { return rule_.Energy(state); }

private:
    const Dense& rule_;
};

std::unique_ptr<RuleState> Dense::NewState(const Settings&) const { return std::make_unique<DenseState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings& settings, const Learning&)
{
    return std::make_shared<const Dense>(stored, settings.degree);
}

double KeptBytes(const Settings&, double, double n) { return 16.0 * n; }  // m^n for m = -N..N
double NoBytes(const Settings&, double, double) { return 0.0; }

std::string Check(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    if (settings.values == Values::binary) return "the dense rule takes bipolar states only (--states bipolar)";
    if (settings.degree < 2) return "--degree must be 2 or more";
    // Every sum the rule forms stays below 2^62: 2 P N^n at the most.
    const double bits = std::log2(2.0 * static_cast<double>(patterns)) + settings.degree * std::log2(static_cast<double>(neurons));
    if (bits > 62.0)
        return "--degree " + std::to_string(settings.degree) + " is too large for " + std::to_string(patterns) + " patterns of " +
               std::to_string(neurons) + " neurons (F(x) = x^n would overflow); use a lower degree or --rule exp";
    return {};
}

}  // namespace

namespace {

// Krotov and Hopfield's scaling law of F(x) = x^n: the patterns recalled exactly.
double ExactPatterns(const Settings& settings, std::size_t neurons) { return DenseCapacity(neurons, settings.degree); }

}  // namespace

extern const RuleEntry kDenseRule = {Rule::dense, "dense", nullptr, /*weights*/ false, /*energy*/ true, /*noise*/ false,
                                     /*phase*/ false, /*sparse*/ false, Learn, KeptBytes, NoBytes, Check,
                                     ExactPatterns, "N^(n-1) / (2 (2n-3)!! ln N), Krotov and Hopfield 2016", /*one_step_stable*/ nullptr};

}  // namespace hopfield
