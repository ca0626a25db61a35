#include "rules/perceptron.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/parallel.h"
#include "experiments/capacity.h"
#include "kernels/kernels.h"
#include "rules/matrix.h"
#include "rules/transform.h"

namespace hopfield {

namespace {

// C = X X^T, the patterns' overlaps over every neuron, P by P, exact.
std::vector<std::int32_t> Overlaps(const Stored& stored)
{
    const std::size_t p = stored.Count(), n = stored.neurons;
    std::vector<std::int32_t> c(p * p);
    ParallelFor(p, [&](std::size_t mu) {
        for (std::size_t nu = mu; nu < p; ++nu)
            c[mu * p + nu] = c[nu * p + mu] = DotCells(stored.patterns[mu].data(), stored.patterns[nu].data(), n);
    });
    return c;
}

// Row i's corrections, pattern by pattern, epoch by epoch. field[mu] is sum over j != i of w_ij
// xi_j^mu, and norm |w_i|^2: a correction at pattern mu (w_i += xi_i^mu xi^mu off the diagonal)
// adds xi_i^mu C[mu][nu] - xi_i^nu to every field, and 2 xi_i^mu field[mu] + N - 1 to the norm.
// Returns the epochs taken; reached: whether every pattern ended above the margin. Field is 32 bits
// where no field can pass them (|field| <= corrections x N <= epochs P N), which runs twice as many
// at a time, else 64.
template <typename Field>
std::size_t LearnRow(const std::vector<std::int32_t>& c, const Cell* column, std::size_t p, std::size_t n, double margin,
                     int max_epochs, std::vector<std::int64_t>& corrections, bool& reached)
{
    std::vector<Field> field(p, 0);
    std::int64_t norm = 0;
    const double squared_margin = margin * margin;
    reached = false;
    for (int epoch = 1; epoch <= max_epochs; ++epoch) {
        if (StopRequested()) return static_cast<std::size_t>(epoch - 1);
        bool corrected = false;
        for (std::size_t mu = 0; mu < p; ++mu) {
            const std::int64_t x = column[mu] * static_cast<std::int64_t>(field[mu]);
            // Stability x / |w| above the margin, compared squared in doubles that hold both exactly.
            if (x > 0 && (margin == 0.0 || static_cast<double>(x) * static_cast<double>(x) > squared_margin * static_cast<double>(norm)))
                continue;
            norm += 2 * x + static_cast<std::int64_t>(n) - 1;
            const std::int32_t* overlaps = &c[mu * p];
            if (column[mu] > 0)
                for (std::size_t nu = 0; nu < p; ++nu) field[nu] += static_cast<Field>(overlaps[nu] - column[nu]);
            else
                for (std::size_t nu = 0; nu < p; ++nu) field[nu] -= static_cast<Field>(overlaps[nu] + column[nu]);
            ++corrections[mu];
            corrected = true;
        }
        if (!corrected) {
            reached = true;
            return static_cast<std::size_t>(epoch);
        }
    }
    return static_cast<std::size_t>(max_epochs);
}

// Row i learned with the inputs it keeps alone (kept, in increasing order: thinned connections),
// directly: each pattern's field summed afresh over them, which costs less than keeping every
// pattern's field when each row has overlaps of its own. Its weights at those inputs, in integers.
std::size_t LearnKeptRow(const Stored& stored, std::size_t i, const std::vector<std::size_t>& kept, double margin, int max_epochs,
                         std::vector<std::int64_t>& weights, bool& reached)
{
    const std::size_t p = stored.Count(), k = kept.size();
    std::vector<Cell> inputs(p * k);  // pattern mu's kept inputs at mu * k
    for (std::size_t mu = 0; mu < p; ++mu)
        for (std::size_t t = 0; t < k; ++t) inputs[mu * k + t] = stored.patterns[mu][kept[t]];
    weights.assign(k, 0);
    std::int64_t norm = 0;
    const double squared_margin = margin * margin;
    reached = false;
    for (int epoch = 1; epoch <= max_epochs; ++epoch) {
        if (StopRequested()) return static_cast<std::size_t>(epoch - 1);
        bool corrected = false;
        for (std::size_t mu = 0; mu < p; ++mu) {
            const Cell* xi = &inputs[mu * k];
            std::int64_t field = 0;
            for (std::size_t t = 0; t < k; ++t) field += weights[t] * xi[t];
            const std::int64_t s = stored.patterns[mu][i], x = s * field;
            if (x > 0 && (margin == 0.0 || static_cast<double>(x) * static_cast<double>(x) > squared_margin * static_cast<double>(norm)))
                continue;
            norm += 2 * x + static_cast<std::int64_t>(k);
            for (std::size_t t = 0; t < k; ++t) weights[t] += s * xi[t];
            corrected = true;
        }
        if (!corrected) {
            reached = true;
            return static_cast<std::size_t>(epoch);
        }
    }
    return static_cast<std::size_t>(max_epochs);
}

// Scales a row to length 1 (a row of zeros stays).
void UnitLength(double* row, std::size_t n)
{
    double norm = 0.0;
    for (std::size_t j = 0; j < n; ++j) norm += row[j] * row[j];
    if (norm > 0.0) {
        const double length = std::sqrt(norm);
        for (std::size_t j = 0; j < n; ++j) row[j] /= length;
    }
}

}  // namespace

PerceptronLearned PerceptronKept(const Stored& stored, const Settings& settings, int max_epochs)
{
    const std::size_t n = stored.neurons;
    PerceptronLearned out;
    out.weights.assign(n * n, 0.0);
    std::vector<std::size_t> epochs(n, 0);
    std::vector<char> reached(n, 0);
    ParallelFor(n, [&](std::size_t i) {
        std::vector<std::size_t> kept;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && ConnectionKept(settings, i, j, n)) kept.push_back(j);
        std::vector<std::int64_t> weights;
        bool done = false;
        epochs[i] = LearnKeptRow(stored, i, kept, settings.margin, max_epochs, weights, done);
        reached[i] = done;
        double* row = &out.weights[i * n];
        for (std::size_t t = 0; t < kept.size(); ++t) row[kept[t]] = static_cast<double>(weights[t]);
        UnitLength(row, n);
    });
    for (std::size_t i = 0; i < n; ++i) {
        out.epochs = std::max(out.epochs, epochs[i]);
        if (!reached[i]) out.rows_short.push_back(i);
    }
    return out;
}

PerceptronLearned Perceptron(const Stored& stored, double margin, int max_epochs)
{
    const std::size_t p = stored.Count(), n = stored.neurons;
    PerceptronLearned out;
    out.weights.assign(n * n, 0.0);
    const std::vector<std::int32_t> c = Overlaps(stored);
    std::vector<std::size_t> epochs(n, 0);
    std::vector<char> reached(n, 0);
    const bool narrow = static_cast<double>(max_epochs) * static_cast<double>(p) * static_cast<double>(n + 1) < 2147483647.0;
    ParallelFor(n, [&](std::size_t i) {
        const Cell* column = &stored.by_neuron[i * p];
        std::vector<std::int64_t> corrections(p, 0);
        bool done = false;
        epochs[i] = narrow ? LearnRow<std::int32_t>(c, column, p, n, margin, max_epochs, corrections, done)
                           : LearnRow<std::int64_t>(c, column, p, n, margin, max_epochs, corrections, done);
        reached[i] = done;
        // w_ij = sum over mu of c_mu xi_i^mu xi_j^mu: integers, exact in doubles, then scaled to length 1.
        double* row = &out.weights[i * n];
        for (std::size_t mu = 0; mu < p; ++mu) {
            if (corrections[mu] == 0) continue;
            const double a = static_cast<double>(corrections[mu] * column[mu]);
            const Cell* xi = stored.patterns[mu].data();
            for (std::size_t j = 0; j < n; ++j) row[j] += a * xi[j];
        }
        row[i] = 0.0;
        UnitLength(row, n);
    });
    for (std::size_t i = 0; i < n; ++i) {
        out.epochs = std::max(out.epochs, epochs[i]);
        if (!reached[i]) out.rows_short.push_back(i);
    }
    return out;
}

double GardnerMargin(double kappa) { return 1.0 / GaussianTail(-kappa, 2); }

double CoverSeparable(std::size_t points, std::size_t dimensions)
{
    if (points <= dimensions) return 1.0;
    // The binomial terms C(P-1, k) from k = 0, rescaled by 2^-512 whenever they grow past 2^512,
    // the count of rescalings kept as a power of 2.
    const std::size_t m = points - 1;
    double term = 1.0, sum = 0.0;
    long scale = 0;
    for (std::size_t k = 0; k < dimensions; ++k) {
        sum += term;
        term = term * static_cast<double>(m - k) / static_cast<double>(k + 1);
        if (term > 0x1p512) {
            term = std::ldexp(term, -512);
            sum = std::ldexp(sum, -512);
            scale += 512;
        }
    }
    return std::ldexp(sum, static_cast<int>(scale - static_cast<long>(m)));
}

namespace {

class PerceptronRule : public LearnedRule {
public:
    PerceptronRule(std::shared_ptr<const LearnedRule> matrix, LearningOutcome outcome)
        : matrix_(std::move(matrix)), outcome_(std::move(outcome)) {}
    std::unique_ptr<RuleState> NewState(const Settings& settings) const override { return matrix_->NewState(settings); }
    double Energy(std::span<const Cell> state) const override { return matrix_->Energy(state); }
    void Weights(std::span<double> w) const override { matrix_->Weights(w); }
    bool HasEnergy() const override { return false; }
    const LearningOutcome* Outcome() const override { return &outcome_; }

private:
    std::shared_ptr<const LearnedRule> matrix_;
    LearningOutcome outcome_;
};

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings& settings, const Learning&)
{
    const int epochs = PerceptronEpochs(settings);
    // With thinned connections each row learns with the inputs it keeps, so that what it learns
    // is what it will have.
    PerceptronLearned learned = settings.connections < 1.0 ? PerceptronKept(*stored, settings, epochs)
                                                           : Perceptron(*stored, settings.margin, epochs);
    LearningOutcome outcome{learned.epochs, static_cast<std::size_t>(epochs), std::move(learned.rows_short)};
    return std::make_shared<const PerceptronRule>(MatrixRule(std::move(learned.weights), stored->neurons, /*energy*/ false),
                                                  std::move(outcome));
}

// W and each row's tolerance; learning holds the overlaps C (P x P, 32 bits) and, for each row at
// work on every core, its fields and corrections (P each, 64 bits), besides the weights it fills.
double KeptBytes(const Settings&, double, double n) { return 8.0 * n * n + 8.0 * n; }
double LearningBytes(const Settings&, double p, double n)
{
    return 4.0 * p * p + 16.0 * p * static_cast<double>(Cores()) + 8.0 * n * n;
}
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kPerceptronRule = {Rule::perceptron, "perceptron", "each row learned until every pattern passes a margin",
                                          /*weights*/ true, /*energy*/ false, /*noise*/ true, /*phase*/ false, /*sparse*/ false,
                                          Learn, KeptBytes, LearningBytes, NoCheck,
                                          /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
