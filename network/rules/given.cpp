#include "rules/given.h"

#include <cmath>
#include <utility>

#include "rules/matrix.h"

namespace hopfield {

std::string CheckGivenWeights(const std::vector<double>& w, std::size_t n)
{
    if (w.size() != n * n) return "the weights are " + std::to_string(w.size()) + " values, not " + std::to_string(n) + " x " + std::to_string(n);
    for (std::size_t k = 0; k < w.size(); ++k)
        if (!std::isfinite(w[k]))
            return "the weight w[" + std::to_string(k / n) + ", " + std::to_string(k % n) + "] is not a finite number";
    return {};
}

std::shared_ptr<const LearnedRule> GivenRule(std::vector<double> w, std::size_t n)
{
    bool symmetric = true;
    for (std::size_t i = 0; i < n && symmetric; ++i)
        for (std::size_t j = i + 1; j < n && symmetric; ++j) symmetric = w[i * n + j] == w[j * n + i];
    return MatrixRule(std::move(w), n, symmetric);
}

namespace {

// A memory of given weights is made with them (Memory's second constructor), and no face offers
// the rule by name: nothing reaches this but a memory made from patterns by a caller of the
// library, which gets weights of 0.
std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning&)
{
    return MatrixRule(std::vector<double>(stored->neurons * stored->neurons, 0.0), stored->neurons, /*energy*/ true);
}

double KeptBytes(const Settings&, double, double n) { return 8.0 * n * n + 8.0 * n; }  // W, each row's tolerance
double LearningBytes(const Settings&, double, double n) { return 8.0 * n * n; }     // the weights as given, before they are grouped
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kGivenRule = {Rule::given, "given", "weights given, not learned", /*weights*/ true, /*energy*/ true,
                                     /*noise*/ true, /*phase*/ false, /*sparse*/ false, Learn, KeptBytes, LearningBytes, NoCheck,
                                     /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
