// Each task's outcome as its record (record.h): the fields and values of the command's --json and
// of the Python module's dicts, made in one place for both.
#pragma once

#include <optional>
#include <vector>

#include "command.h"
#include "record.h"
#include "tasks.h"

// The run: the memory, its patterns, every state with its energy and overlaps, and its end. Its
// states are taken as the run makes them (Keep, given to Recall), so that they are held once; or,
// with states false, left to whoever writes them as they come (its record's states are then empty).
class RecallRecorder {
public:
    explicit RecallRecorder(bool states = true) : keep_states_(states) {}
    KeepFor Keep();
    // The run's record. every_key: the keys that only some runs have (a cycle's patterns, a
    // noisy run's temperature and mean overlaps) in every record, empty or from the run as it is,
    // so that a program looping over runs meets the same keys whatever their values.
    tasks::Record Record(const Recalled& recalled, bool every_key = false);

private:
    tasks::Names CyclePatterns(std::size_t cycle, std::size_t steps, std::size_t p, const hopfield::PatternFile& file) const;
    bool keep_states_;
    std::optional<hopfield::Memory> memory_;
    tasks::Cells states_;
    tasks::Reals energy_, overlaps_;
};
// The fields of a run's record before its states: the memory's size, names and patterns.
tasks::Record RecallHeading(const hopfield::Memory& memory, const hopfield::PatternFile& file);
tasks::Record ModernRecallRecord(const ModernRecalled& recalled);
tasks::Record MapRecord(const Mapped& mapped);
tasks::Record BetaRecord(const Swept& swept);
// visible, hidden, method, connect, epochs, rate, seed, weights ((V + H) x (V + H), visible
// first, 0 where two units are not joined), biases, log_likelihood (one an epoch, null where it
// cannot be summed), optimum and uniform.
tasks::Record BoltzmannRecord(const Command& command, const Trained& trained);
// The weights' fields before their matrix (weights, N rows of N), which is written a row at a time.
tasks::Record WeightsHeading(const Loaded& learned);
// The stored patterns' overlaps with one another: neurons, rule, names and the P x P matrix.
tasks::Record PatternOverlapsRecord(const Loaded& learned);
// The ends of many runs: end states, steps, ends, overlaps with every pattern and matches, one row each.
tasks::Record ManyRecord(const RecalledMany& many);
// A batch of the modern memory's queries: each one's end state, attention, overlaps, end, holds,
// steps, match and blend, as the record of a run alone gives them for its last state.
tasks::Record ModernManyRecord(const ModernRecalledMany& many);
tasks::Record CapacityRecord(const Command& command, const Measured& measured);
tasks::Record PhaseRecord(const Command& command, const std::vector<hopfield::PhasePoint>& points);

// What an end state of a discrete memory is: a stored pattern (or its reversal), else a mixture
// of three, else neither.
struct Verdict {
    std::optional<hopfield::Match> match;
    std::optional<hopfield::Mixture> mixture;
};
Verdict Judge(const hopfield::Memory& memory, const hopfield::State& state);
