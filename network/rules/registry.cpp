// The table of rules: one line a rule, in the order the faces list them. Each rule's entry is
// defined in its own file.
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "rules/rule.h"

namespace hopfield {

extern const RuleEntry kHebbRule, kStorkeyRule, kPinvRule, kDenseRule, kExpRule, kSequenceRule, kCovarianceRule, kPerceptronRule,
    kGivenRule;

namespace {

const RuleEntry* const kRules[] = {
    &kHebbRule,        // rules/hebb.cpp
    &kStorkeyRule,     // rules/storkey.cpp
    &kPinvRule,        // rules/pinv.cpp
    &kDenseRule,       // rules/dense.cpp
    &kExpRule,         // rules/exp.cpp
    &kSequenceRule,    // rules/sequence.cpp
    &kCovarianceRule,  // rules/covariance.cpp
    &kPerceptronRule,  // rules/perceptron.cpp
};
// Weights given by the caller, never learned from patterns: a memory has it, no face lists it.
const RuleEntry* const kGiven = &kGivenRule;  // rules/given.cpp

}  // namespace

std::span<const RuleEntry* const> Rules() { return kRules; }

const RuleEntry& EntryOf(Rule rule)
{
    for (const RuleEntry* entry : kRules)
        if (entry->rule == rule) return *entry;
    if (rule == Rule::given) return *kGiven;
    return kHebbRule;  // every Rule has its line above
}

const RuleEntry* RuleNamed(std::string_view name)
{
    for (const RuleEntry* entry : kRules)
        if (name == entry->name) return entry;
    return nullptr;
}

const char* Name(Rule rule) { return EntryOf(rule).name; }

std::string RuleList(bool RuleEntry::*which, const char* last)
{
    std::vector<const char*> names;
    for (const RuleEntry* entry : kRules)
        if (entry->*which) names.push_back(entry->name);
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? std::string(" ") + last + " " : std::string(", ")) + names[k];
    return list;
}

std::vector<double> LearnedRule::Overlaps(const Stored& stored, std::span<const Cell> state) const
{
    std::vector<double> out;
    for (const State& xi : stored.patterns)
        out.push_back(static_cast<double>(DotCells(xi.data(), state.data(), state.size())) / static_cast<double>(state.size()));
    return out;
}

bool RuleState::Move(State& now, const State& next)
{
    bool changed = false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (next[i] != now[i]) {
            const int delta = next[i] - now[i];
            now[i] = next[i];
            Change(i, delta);
            changed = true;
        }
    return changed;
}

}  // namespace hopfield
