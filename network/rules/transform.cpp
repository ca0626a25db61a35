/*
 * Applies the table's transforms to a learned rule's weights and wraps the result. Transform
 * copies the weights out, lets each transform that applies change them in place, and builds a
 * matrix rule from them. TransformedRule then sends running, energy and weights to that matrix,
 * and the other queries to the rule it came from.
 */
#include "rules/transform.h"

#include <utility>

#include "rules/matrix.h"

namespace hopfield {

// A namespace-scope const is private to its source file unless declared extern, so these
// declarations let the table point at entries defined elsewhere.
extern const TransformEntry kClip, kDilute;

namespace {

// Order matters: each transform works on the weights the one before it left.
const TransformEntry* const kTransforms[] = {
    &kClip,    // rules/clip.cpp
    &kDilute,  // rules/dilute.cpp
};

// The transformed weights as a matrix, and the rule they came from for all that is not weights.
class TransformedRule : public LearnedRule {
public:
    TransformedRule(std::shared_ptr<const LearnedRule> rule, std::shared_ptr<const LearnedRule> matrix)
        : rule_(std::move(rule)), matrix_(std::move(matrix)) {}
    std::unique_ptr<RuleState> NewState(const Settings& settings) const override { return matrix_->NewState(settings); }
    double Energy(std::span<const Cell> state) const override { return matrix_->Energy(state); }
    void Weights(std::span<double> w) const override { matrix_->Weights(w); }
    bool HasEnergy() const override { return matrix_->HasEnergy(); }
    std::vector<double> Overlaps(const Stored& stored, std::span<const Cell> state) const override { return rule_->Overlaps(stored, state); }
    double Activity() const override { return rule_->Activity(); }
    double Threshold() const override { return rule_->Threshold(); }
    const LearningOutcome* Outcome() const override { return rule_->Outcome(); }
    double WeightScale() const override { return rule_->WeightScale(); }

private:
    // Both are held for the wrapper's lifetime, since each answers part of the interface.
    std::shared_ptr<const LearnedRule> rule_, matrix_;
};

}  // namespace

std::span<const TransformEntry* const> Transforms() { return kTransforms; }

bool Transformed(const Settings& settings)
{
    for (const TransformEntry* entry : kTransforms)
        if (entry->applies(settings)) return true;
    return false;
}

std::shared_ptr<const LearnedRule> Transform(std::shared_ptr<const LearnedRule> rule, std::size_t n, bool symmetric,
                                             const Settings& settings)
{
    // Returns before the n * n weights are allocated, so an untransformed rule costs nothing here.
    if (!Transformed(settings)) return rule;
    std::vector<double> w(n * n);
    rule->Weights(w);
    for (const TransformEntry* entry : kTransforms)
        if (entry->applies(settings)) {
            entry->apply(w, n, settings);
            // Once false this stays false: one transform that breaks symmetry drops the energy,
            // whatever follows it.
            symmetric = symmetric && entry->keeps_symmetry(settings);
        }
    // The energy stays where the weights stay symmetric and the rule had one.
    const bool energy = symmetric && rule->HasEnergy();
    // Threshold and scale are read here, before the next line moves rule away.
    auto matrix = MatrixRule(std::move(w), n, energy, rule->Threshold(), rule->WeightScale());
    return std::make_shared<const TransformedRule>(std::move(rule), std::move(matrix));
}

}  // namespace hopfield
