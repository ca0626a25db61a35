// The exponential dense memory (Demircigil, Heusel, Loewe, Upgang and Vermet, 2017): F(x) = e^x,
// E = -ln sum over mu of e^(xi^mu . s), whose capacity grows exponentially in N. A neuron's
// decision is the sign of sum over mu of xi_i e^(m_mu - xi_i s_i), found exactly (base/exact.h).
#include <string>

#include "base/exact.h"
#include "rules/overlaps.h"

namespace hopfield {

namespace {

class Exp : public LearnedRule {
public:
    explicit Exp(std::shared_ptr<const Stored> stored) : stored_(std::move(stored)) {}

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;
    double Energy(std::span<const Cell> state) const override { return -LogSumExp(OverlapsOf(*stored_, state)); }
    void Weights(std::span<double>) const override {}

    std::shared_ptr<const Stored> stored_;
};

class ExpState : public OverlapState {
public:
    explicit ExpState(const Exp& rule) : OverlapState(*rule.stored_), rule_(rule) {}

    int Sign(std::size_t i, Cell s) override { return ExpFieldSign(std::span<const Cell>(Row(i), overlaps_.size()), overlaps_, s); }
    double NetInput(std::size_t, Cell) override { return 0.0; }
    double Energy(std::span<const Cell> state) override { return rule_.Energy(state); }

private:
    const Exp& rule_;
};

std::unique_ptr<RuleState> Exp::NewState(const Settings&) const { return std::make_unique<ExpState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning&)
{
    return std::make_shared<const Exp>(stored);
}

double NoBytes(const Settings&, double, double) { return 0.0; }

std::string Check(const Settings& settings, std::size_t, std::size_t)
{
    if (settings.values == Values::binary) return "the exp rule takes bipolar states only (--states bipolar)";
    return {};
}

}  // namespace

extern const RuleEntry kExpRule = {Rule::exp, "exp", nullptr, /*weights*/ false, /*energy*/ true, /*noise*/ false,
                                   /*phase*/ false, /*sparse*/ false, Learn, NoBytes, NoBytes, Check,
                                   /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
