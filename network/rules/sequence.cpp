/*
 * Learns a cycle of patterns and runs it without forming the weight matrix. LearnSequence builds
 * two tables once, when a Sequence is constructed, and SequenceState reads them by reference to
 * turn the running overlaps into a net input. SequenceWeights takes a separate path: it computes
 * the full matrix from the stored patterns when asked for it. Both energies are NaN.
 */
#include "rules/sequence.h"

#include <limits>
#include <string>

#include "base/parallel.h"
#include "rules/overlaps.h"

namespace hopfield {

SequenceTables LearnSequence(const std::vector<State>& patterns, std::size_t neurons)
{
    const std::size_t p = patterns.size();
    SequenceTables tables;
    // Laid out neuron by neuron, so that one net input reads p adjacent values.
    tables.next_by_neuron.resize(neurons * p);
    tables.self.assign(neurons, 0);
    for (std::size_t mu = 0; mu < p; ++mu) {
        const State& now = patterns[mu];
        // The modulo closes the cycle: with p = 3, mu = 2 is paired with pattern 0. With no
        // patterns the loop does not run, so there is no division by zero.
        const State& next = patterns[(mu + 1) % p];
        for (std::size_t i = 0; i < neurons; ++i) {
            tables.next_by_neuron[i * p + mu] = next[i];
            tables.self[i] += next[i] * now[i];
        }
    }
    return tables;
}

std::int64_t SequenceNetInput(const SequenceTables& tables, std::size_t i, std::span<const std::int64_t> overlaps, Cell s)
{
    // The number of overlaps is also the stride into the table, so it must equal the number of
    // patterns learned.
    const std::size_t p = overlaps.size();
    const Cell* next = &tables.next_by_neuron[i * p];
    // Each overlap includes neuron i's own cell, so the sum below holds self * s too much; it is
    // taken off here. If neuron i is 1 and -1 in two patterns, self is -1 - 1 = -2, and s = 1
    // starts h at 2.
    std::int64_t h = -static_cast<std::int64_t>(tables.self[i]) * s;
    for (std::size_t mu = 0; mu < p; ++mu) h += next[mu] * overlaps[mu];
    return h;
}

void SequenceWeights(const std::vector<State>& patterns, std::size_t neurons, std::span<double> w)
{
    const std::size_t p = patterns.size();
    // Each call writes row i alone, so the rows can be filled in parallel without locks.
    ParallelFor(neurons, [&](std::size_t i) {
        double* row = &w[i * neurons];
        for (std::size_t j = 0; j < neurons; ++j) row[j] = 0.0;
        for (std::size_t mu = 0; mu < p; ++mu) {
            const Cell after = patterns[(mu + 1) % p][i];
            const State& now = patterns[mu];
            for (std::size_t j = 0; j < neurons; ++j) row[j] += after * now[j];
        }
        // The inner loop also adds to the diagonal, so it is cleared after the last pattern.
        row[i] = 0.0;
    });
}

}  // namespace hopfield

namespace hopfield {

namespace {

class Sequence : public LearnedRule {
public:
    // tables_ is built from stored_, not from the parameter, which has been moved from by then.
    // This relies on stored_ being declared before tables_.
    explicit Sequence(std::shared_ptr<const Stored> stored) : stored_(std::move(stored)), tables_(LearnSequence(stored_->patterns, stored_->neurons)) {}

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;
    double Energy(std::span<const Cell>) const override { return std::numeric_limits<double>::quiet_NaN(); }
    void Weights(std::span<double> w) const override { SequenceWeights(stored_->patterns, stored_->neurons, w); }

    std::shared_ptr<const Stored> stored_;
    SequenceTables tables_;
};

class SequenceState : public OverlapState {
public:
    explicit SequenceState(const Sequence& rule) : OverlapState(*rule.stored_), rule_(rule) {}

    // The sign is taken from the whole-number sum; dividing by N, as NetInput does, would not
    // change it.
    int Sign(std::size_t i, Cell s) override { return SignOf(SequenceNetInput(rule_.tables_, i, overlaps_, s)); }
    double NetInput(std::size_t i, Cell s) override
    {
        return static_cast<double>(SequenceNetInput(rule_.tables_, i, overlaps_, s)) / static_cast<double>(stored_.neurons);
    }
    double Energy(std::span<const Cell>) override { return std::numeric_limits<double>::quiet_NaN(); }

private:
    // A reference, not a share: the rule must outlive its states.
    const Sequence& rule_;
};

std::unique_ptr<RuleState> Sequence::NewState(const Settings&) const { return std::make_unique<SequenceState>(*this); }

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings&, const Learning&)
{
    return std::make_shared<const Sequence>(stored);
}

double KeptBytes(const Settings&, double p, double n) { return n * p + 4.0 * n; }  // the next pattern by neuron, the diagonal's terms
double NoBytes(const Settings&, double, double) { return 0.0; }

std::string Check(const Settings&, std::size_t patterns, std::size_t)
{
    if (patterns < 2) return "the sequence rule needs 2 patterns or more: one pattern that leads to itself is a fixed point (--rule hebb)";
    return {};
}

}  // namespace

extern const RuleEntry kSequenceRule = {Rule::sequence, "sequence", "each pattern leads to the next", /*weights*/ true,
                                        /*energy*/ false, /*noise*/ true, /*phase*/ false, /*sparse*/ false,
                                        Learn, KeptBytes, NoBytes, Check,
                                        /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, /*one_step_stable*/ nullptr};

}  // namespace hopfield
