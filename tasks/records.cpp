/*
 * Builds each record by pushing fields one after another, so the order of the pushes is the order
 * of the output. Arrays are given their shape first, filled row after row and then moved into the
 * record. The discrete recall alone keeps state between calls: Keep resets the recorder's arrays
 * and hands the run a callback that appends to them, and Record then moves them out, so the order
 * is Keep, the run, Record. The other functions work from a finished result and keep nothing.
 * Shared helpers add the heading, the verdict and the fields that depend on the rule and its
 * settings.
 */
#include "records.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "experiments/experiments.h"
#include "rules/covariance.h"
#include "rules/perceptron.h"

using tasks::Cells;
using tasks::Counts;
using tasks::Field;
using tasks::Names;
using tasks::Null;
using tasks::Real;
using tasks::Reals;
using tasks::Record;
using tasks::Table;
using tasks::Value;
using tasks::Written;

namespace {

// Sizes are unsigned, while a record holds whole numbers as int64; the explicit cast also picks
// the right alternative of Value.
std::int64_t Whole(std::size_t n) { return static_cast<std::int64_t>(n); }
Real Number(double value) { return {value, Written::number}; }
Real AsIs(double value) { return {value, Written::real}; }

// A matrix of rows, one row after another, each of columns values.
template <typename Array>
Array Matrix(std::size_t rows, std::size_t columns, Written written = Written::number)
{
    // Only the shape is set here and the room reserved: values stays empty, and the caller must
    // append rows * columns numbers, or raise rows itself where it starts from 0 as the recorder
    // does.
    Array out;
    out.rows = rows;
    out.columns = columns;
    out.matrix = true;
    out.written = written;
    out.values.reserve(rows * columns);
    return out;
}

// Copies any range with begin and end into a one-dimensional array, converting each element to the
// array's type. Three values give rows 3, columns 1 and matrix left false; an empty range gives
// rows 0.
template <typename Array, typename Values>
Array Vector(const Values& values, Written written = Written::number)
{
    Array out;
    out.values.assign(values.begin(), values.end());
    out.rows = out.values.size();
    out.columns = 1;
    out.written = written;
    return out;
}

// The discrete memory's stored patterns as read, bipolar: P rows of N.
Cells PatternsOf(const hopfield::Memory& memory)
{
    // States are int8 cells, so each pattern is appended as it is; the order of the rows is that
    // of the file's names, by which a pattern's index finds its name.
    Cells out = Matrix<Cells>(memory.Patterns().size(), memory.Neurons());
    for (const hopfield::State& pattern : memory.Patterns()) out.values.insert(out.values.end(), pattern.begin(), pattern.end());
    return out;
}

// The stored pattern an end is, in the one shape of every rule: its name, whether the end is its
// reversal, and the weight the modern memory gives it (null for the discrete rules, which weigh none).
Value MatchOf(const std::string& name, bool reversed, std::optional<double> weight)
{
    // Both arms of the choice are wrapped in Value, since a conditional needs one type and Real
    // and Null have none in common.
    return Record{{"name", name}, {"reversed", reversed}, {"weight", weight ? Value(Number(*weight)) : Value(Null{})}};
}

// The verdict's fields: match, mixture, signs.
void AddVerdict(Record& record, const Verdict& verdict, const hopfield::PatternFile& file)
{
    // All three keys are pushed whatever the verdict, null where they do not apply, so that rows
    // of a table have the same fields.
    record.push_back({"match", verdict.match ? MatchOf(file.names[verdict.match->pattern], verdict.match->reversed, std::nullopt)
                                             : Value(Null{})});
    if (!verdict.mixture) {
        record.push_back({"mixture", Null{}});
        record.push_back({"signs", Null{}});
        return;
    }
    // The mixture holds indices of patterns; the record gives their names instead, in the
    // mixture's order.
    Names names;
    for (std::size_t mu : verdict.mixture->patterns) names.push_back(file.names[mu]);
    record.push_back({"mixture", names});
    // The signs are ints, widened to int64 to be Counts like the other whole numbers.
    record.push_back({"signs", Vector<Counts>(std::span<const int>(verdict.mixture->signs))});
}

// The fields that open a record about one pattern file. neurons is passed in, since the discrete
// and the modern memory are different types; rows and columns are the file's own.
Record Heading(std::size_t neurons, const hopfield::PatternFile& file)
{
    return {{"neurons", Whole(neurons)}, {"rows", Whole(file.rows)}, {"columns", Whole(file.columns)}, {"names", file.names}};
}

}  // namespace

// Looks for a stored pattern first and for a mixture only where there is none, so at most one of
// the two is set. Both empty means the state is neither, which AddVerdict writes as three nulls.
Verdict Judge(const hopfield::Memory& memory, const hopfield::State& state)
{
    Verdict verdict{hopfield::FindPattern(memory, state), std::nullopt};
    if (!verdict.match) verdict.mixture = hopfield::FindMixture(memory, state);
    return verdict;
}

// Returns a function that, given the learned memory, readies the arrays and returns the callback
// for each state. Both lambdas hold this, so the recorder must stay where it is and outlive the
// run.
KeepFor RecallRecorder::Keep()
{
    return [this](const hopfield::Memory& memory, const Loaded&, const std::string&) -> hopfield::Keep {
        // Kept in the recorder because the inner callback needs the patterns for the overlaps long
        // after this call's reference may be gone.
        memory_ = memory;
        const std::size_t n = memory.Neurons(), p = memory.Patterns().size();
        // Starting each array afresh lets one recorder serve a second run. The shapes begin at 0
        // rows, which the callback raises with each state.
        states_ = Matrix<Cells>(0, n);
        overlaps_ = Matrix<Reals>(0, p, Written::real);
        energy_ = Reals{};
        // A noisy run takes every step it may: its states are known in number, and held once
        // without the copies that a growing array makes.
        if (memory.Settings().temperature > 0.0) {
            // One more than the steps, for the start state: max_steps 100 gives 101 states, so
            // with 50 neurons 5050 cells are reserved.
            const std::size_t states = static_cast<std::size_t>(memory.Settings().max_steps) + 1;
            if (keep_states_) states_.values.reserve(states * n);
            overlaps_.values.reserve(states * p);
            energy_.values.reserve(states);
        }
        return [this](std::span<const hopfield::Cell> state, double energy) {
            // Without kept states the array remains 0 x N, while energy and overlaps are still
            // gathered for every state.
            if (keep_states_) {
                states_.values.insert(states_.values.end(), state.begin(), state.end());
                ++states_.rows;
            }
            energy_.values.push_back(energy);
            // rows is raised by hand beside each append; Record takes the number of steps from
            // this count, so the two must move together.
            ++energy_.rows;
            // One overlap per stored pattern, P in all, so that row s of the array starts at s *
            // P, as CyclePatterns reads it.
            const std::vector<double> each = hopfield::Overlaps(*memory_, state);
            overlaps_.values.insert(overlaps_.values.end(), each.begin(), each.end());
            ++overlaps_.rows;
        };
    };
}

// The patterns' own activity, each one's and all of them together, where cells are 0/1 (the
// covariance rule's, or --states binary): what a sparse memory is made of.
void AddActivities(tasks::Record& out, const hopfield::Memory& memory)
{
    // Either condition is enough: the field is left out only where the rule is not covariance and
    // the values are not binary.
    if (memory.Settings().rule != hopfield::Rule::covariance && memory.Settings().values != hopfield::Values::binary) return;
    out.push_back({"activities", Vector<Reals>(hopfield::Activities(memory.Patterns(), memory.Neurons()), Written::real)});
    out.push_back({"mean_activity", Number(hopfield::MeanActivity(memory.Patterns(), memory.Neurons()))});
}

// A rule that learns towards a goal (the perceptron's margin): the goal, the epochs taken, and the
// rows that fell short of it.
// Weights clipped or thinned (rules/transform.h): how, where they were.
void AddTransforms(tasks::Record& out, const hopfield::Settings& s)
{
    // Keys appear only where the setting changes the weights: unclipped, fully connected weights
    // add nothing. Connections of 1.0 means all are kept, so dilution has no meaning there and
    // goes unwritten.
    if (s.clip) out.push_back({"clip", true});
    if (s.connections < 1.0) {
        out.push_back({"connections", Number(s.connections)});
        out.push_back({"dilution", std::string(hopfield::Name(s.dilution))});
    }
}

// Adds nothing for a memory without a learning outcome, so the keys' presence tells whether the
// rule learned by epochs. An empty rows_short is still written, as a list of length 0.
void AddLearning(tasks::Record& out, const hopfield::Memory& memory)
{
    const hopfield::LearningOutcome* outcome = memory.Outcome();
    if (outcome == nullptr) return;
    std::vector<std::int64_t> rows(outcome->rows_short.begin(), outcome->rows_short.end());
    out.push_back({"margin", Number(memory.Settings().margin)});
    out.push_back({"epochs", Whole(outcome->epochs)});
    out.push_back({"max_epochs", Whole(outcome->max_epochs)});
    out.push_back({"rows_short", Vector<Counts>(rows)});
}

// Builds the record from what the callback gathered, moving the arrays out rather than copying
// them. It works once for each Keep: the moves empty the values but leave the rows counts as they
// were.
Record RecallRecorder::Record(const Recalled& recalled, bool every_key)
{
    const hopfield::Memory& memory = recalled.memory;
    const hopfield::PatternFile& file = recalled.learned->file;
    // The start state is counted among the rows, so 11 energies are 10 steps. At least one state
    // must have been recorded, or the unsigned subtraction wraps round.
    const std::size_t p = memory.Patterns().size(), steps = energy_.rows - 1;
    const bool noisy = memory.Settings().temperature > 0.0;
    // Each pattern's overlap averaged over the second half of the steps, as MeanOverlaps gives it.
    const std::vector<double> mean =
        noisy || every_key ? hopfield::MeanOverlaps(std::span(overlaps_.values).subspan(hopfield::SecondHalf(steps) * p), p)
                           : std::vector<double>{};
    // This and the mean above read overlaps_, so both must be worked out before it is moved into
    // the record below.
    Names played = recalled.run.end == hopfield::End::cycle ? CyclePatterns(recalled.run.cycle, steps, p, file) : Names{};
    tasks::Record out = RecallHeading(memory, file);
    out.push_back({"states", std::move(states_)});
    out.push_back({"energy", std::move(energy_)});
    out.push_back({"overlaps", std::move(overlaps_)});
    out.push_back({"end", std::string(hopfield::Name(recalled.run.end))});
    out.push_back({"cycle", Whole(recalled.run.cycle)});
    // With every_key a run that ended otherwise still gets the key, with an empty list.
    if (recalled.run.end == hopfield::End::cycle || every_key) out.push_back({"cycle_patterns", std::move(played)});
    out.push_back({"steps", Whole(steps)});
    // Judges the run's own last state, not the recorder's, since states_ has been moved away and
    // may never have been filled.
    AddVerdict(out, Judge(memory, recalled.run.states.back()), file);
    if (memory.Settings().rule == hopfield::Rule::covariance) {
        out.push_back({"activity", Number(memory.Activity())});
        out.push_back({"threshold", Number(memory.Threshold())});
    }
    AddActivities(out, memory);
    AddLearning(out, memory);
    AddTransforms(out, memory.Settings());
    // The neurons the run held at their start values, where some were.
    if (const std::vector<std::uint8_t>& held = memory.Settings().clamped; !held.empty()) {
        // Turns the mask, one byte a neuron, into the indices that are set: 0 1 0 1 becomes 1, 3.
        std::vector<std::int64_t> cells;
        for (std::size_t i = 0; i < held.size(); ++i)
            if (held[i]) cells.push_back(static_cast<std::int64_t>(i));
        out.push_back({"clamped", Vector<Counts>(cells)});
    }
    // A lambda of 0 means no held notes, and the delay has nothing to act on then, so both keys
    // are left out together.
    if (const hopfield::Settings& s = memory.Settings(); s.lambda > 0.0) {
        out.push_back({"sequence", Number(s.lambda)});
        out.push_back({"delay", Whole(static_cast<std::size_t>(s.delay))});
    }
    // The same condition as for computing the mean above; were they to differ, mean_overlaps could
    // be written empty.
    if (noisy || every_key) {
        out.push_back({"temperature", Number(memory.Settings().temperature)});
        out.push_back({"mean_overlaps", Vector<Reals>(mean, Written::real)});
    }
    return out;
}

// The stored patterns that the cycle of the last steps plays, in its order, a held one once:
// none where fewer than two of its states are stored patterns.
Names RecallRecorder::CyclePatterns(std::size_t cycle, std::size_t steps, std::size_t p, const hopfield::PatternFile& file) const
{
    Names played;
    // Looks at the cycle rows just before the last one: 10 steps and a cycle of 2 read rows 8 and
    // 9, not row 10. The min keeps the unsigned subtraction from wrapping where the cycle is
    // longer than the run.
    for (std::size_t step = steps - std::min(cycle, steps); step < steps; ++step) {
        const double* row = &overlaps_.values[step * p];
        // Only an overlap of exactly 1.0 counts as the pattern, so a near miss or a reversal at
        // -1.0 is passed over. Where several patterns stand at 1.0, the first in the file is
        // named.
        const auto same = std::find(row, row + p, 1.0);
        if (same != row + p && (played.empty() || played.back() != file.names[static_cast<std::size_t>(same - row)]))
            played.push_back(file.names[static_cast<std::size_t>(same - row)]);
    }
    // The window can open in the middle of a held pattern, which then stands at both ends: A B B A
    // is gathered as A B A and becomes A B.
    if (played.size() > 1 && played.front() == played.back()) played.pop_back();
    if (played.size() < 2) played.clear();
    return played;
}

// Kept apart from Record so that a caller who writes the states as they come can write these
// fields first.
tasks::Record RecallHeading(const hopfield::Memory& memory, const hopfield::PatternFile& file)
{
    tasks::Record out = Heading(memory.Neurons(), file);
    out.push_back({"patterns", PatternsOf(memory)});
    return out;
}

// What the attention at a modern run's end says of it: the pattern it holds alone (with its
// weight), else null; the patterns of a metastable blend, else null.
std::pair<Value, Value> MatchAndBlend(const hopfield::PatternFile& file, std::span<const double> attention)
{
    const hopfield::Reading reading = hopfield::ReadAttention(attention);
    // The check for empty guards the front() below, which has no meaning on an empty list.
    const bool one = reading.holds == hopfield::Holds::one && !reading.patterns.empty();
    Names blend;
    for (std::size_t mu : reading.patterns) blend.push_back(file.names[mu]);
    // A modern match is never marked as reversed, and its weight is the attention on that pattern.
    // At most one of the pair is set, as the reading holds either one pattern or some; any other
    // reading gives two nulls.
    return {one ? MatchOf(file.names[reading.patterns.front()], false, attention[reading.patterns.front()]) : Value(Null{}),
            reading.holds == hopfield::Holds::some ? Value(blend) : Value(Null{})};
}

// Energies and overlaps are computed here from the finished run's states, where the discrete
// recorder gathers them during the run.
Record ModernRecallRecord(const ModernRecalled& recalled)
{
    const hopfield::ModernMemory& memory = *recalled.memory;
    const hopfield::PatternFile& file = recalled.learned->file;
    const hopfield::ModernRun& run = recalled.run;
    // Here steps is the number of states, start included, and sizes every array; the record's own
    // steps is one less. The run must therefore hold at least one state.
    const std::size_t n = memory.Neurons(), p = memory.Count(), steps = run.states.size();
    Reals patterns = Matrix<Reals>(p, n), states = Matrix<Reals>(steps, n), energy = Matrix<Reals>(steps, 1),
          attention = Matrix<Reals>(steps, p), overlaps = Matrix<Reals>(steps, p);
    // Made through Matrix for the reserved room, then marked as a vector, so that it comes out as
    // one list and not as rows of one number.
    energy.matrix = false;
    for (std::size_t mu = 0; mu < p; ++mu)
        patterns.values.insert(patterns.values.end(), memory.Pattern(mu).begin(), memory.Pattern(mu).end());
    // States and attention are read at the same index, so the run must hold one attention for each
    // state.
    for (std::size_t step = 0; step < steps; ++step) {
        states.values.insert(states.values.end(), run.states[step].begin(), run.states[step].end());
        energy.values.push_back(hopfield::ModernEnergy(memory, run.states[step]));
        attention.values.insert(attention.values.end(), run.attention[step].begin(), run.attention[step].end());
        const hopfield::Reals each = hopfield::ModernOverlaps(memory, run.states[step]);
        overlaps.values.insert(overlaps.values.end(), each.begin(), each.end());
    }
    const hopfield::Reading reading = hopfield::ReadAttention(run.attention.back());
    Record out{{"rule", std::string("modern")}, {"beta", Number(memory.Beta())}};
    // The heading follows rule and beta, so its fields are moved in one at a time from the
    // temporary record.
    for (Field& field : Heading(n, file)) out.push_back(std::move(field));
    out.push_back({"patterns", std::move(patterns)});
    out.push_back({"states", std::move(states)});
    out.push_back({"energy", std::move(energy)});
    out.push_back({"attention", std::move(attention)});
    out.push_back({"overlaps", std::move(overlaps)});
    out.push_back({"end", std::string(hopfield::Name(run.end))});
    out.push_back({"holds", std::string(hopfield::Name(reading.holds))});
    out.push_back({"steps", Whole(steps - 1)});
    // Only the last attention decides match and blend, the same one that holds was read from.
    auto [match, blend] = MatchAndBlend(file, run.attention.back());
    out.push_back({"match", std::move(match)});
    out.push_back({"blend", std::move(blend)});
    return out;
}

// Gives one row for each query, in the order of many.runs, so that entry i of every array and list
// is about query i. Only the end states are kept, with no energy.
Record ModernManyRecord(const ModernRecalledMany& many)
{
    const hopfield::ModernMemory& memory = *many.memory;
    const hopfield::PatternFile& file = many.learned->file;
    const std::size_t n = memory.Neurons(), p = memory.Count(), k = many.runs.size();
    Reals states = Matrix<Reals>(k, n), attention = Matrix<Reals>(k, p), overlaps = Matrix<Reals>(k, p);
    Counts steps = Matrix<Counts>(k, 1);
    // One number a run, written as a plain list like ends and holds.
    steps.matrix = false;
    Names ends, holds;
    tasks::List matches, blends;
    for (const ModernEnded& run : many.runs) {
        states.values.insert(states.values.end(), run.state.begin(), run.state.end());
        attention.values.insert(attention.values.end(), run.attention.begin(), run.attention.end());
        const hopfield::Reals each = hopfield::ModernOverlaps(memory, run.state);
        overlaps.values.insert(overlaps.values.end(), each.begin(), each.end());
        // The run carries its number of steps already, so nothing is taken off as in the record of
        // a single run.
        steps.values.push_back(Whole(run.steps));
        ends.push_back(hopfield::Name(run.end));
        holds.push_back(hopfield::Name(hopfield::ReadAttention(run.attention).holds));
        auto [match, blend] = MatchAndBlend(file, run.attention);
        // List items are whole values, since a run may have a match record or null; a list of
        // names could not hold the null.
        matches.items.push_back({std::move(match)});
        blends.items.push_back({std::move(blend)});
    }
    Record out{{"rule", std::string("modern")}, {"beta", Number(memory.Beta())}};
    for (Field& field : Heading(n, file)) out.push_back(std::move(field));
    out.push_back({"states", std::move(states)});
    out.push_back({"steps", std::move(steps)});
    out.push_back({"end", std::move(ends)});
    out.push_back({"holds", std::move(holds)});
    out.push_back({"attention", std::move(attention)});
    out.push_back({"overlaps", std::move(overlaps)});
    out.push_back({"match", std::move(matches)});
    out.push_back({"blend", std::move(blends)});
    return out;
}

// Writes a row for each distinct end in mapped.ends, judged as a recall's last state is, with its
// basin and one start that leads to it.
Record MapRecord(const Mapped& mapped)
{
    const hopfield::Memory& memory = mapped.memory;
    const hopfield::PatternFile& file = mapped.learned->file;
    Table ends;
    for (const hopfield::MapEnd& end : mapped.ends) {
        Record row{{"state", Vector<Cells>(end.state)},
                   {"end", std::string(hopfield::Name(end.end))},
                   {"cycle", Whole(end.cycle)},
                   {"basin", static_cast<std::int64_t>(end.basin)}};
        AddVerdict(row, Judge(memory, end.state), file);
        // The example is kept as a number; MapStart turns it back into a state, in the memory's
        // own cell values.
        row.push_back({"example", Vector<Cells>(hopfield::MapStart(end.example, memory.Neurons(), memory.Settings().values))});
        ends.rows.push_back(std::move(row));
    }
    Record out = Heading(memory.Neurons(), file);
    // Every on/off state is a start, 2 to the power N: 4 neurons give 16. The count fits in an
    // int64 only for N below 63.
    out.push_back({"starts", std::int64_t{1} << memory.Neurons()});
    out.push_back({"ends", std::move(ends)});
    return out;
}

// A row for each beta. blends names whatever patterns the reading lists, one or several, unlike
// the recall's blend, which is null unless several are held.
Record BetaRecord(const Swept& swept)
{
    const hopfield::PatternFile& file = swept.learned->file;
    Table rows;
    for (const hopfield::BetaPoint& point : swept.points) {
        Names blends;
        for (std::size_t mu : point.reading.patterns) blends.push_back(file.names[mu]);
        // A negative distance marks that there is none, and is written as null so that it is not
        // taken for a number.
        rows.rows.push_back({{"beta", Number(point.beta)},
                             {"end", std::string(hopfield::Name(point.reading.holds))},
                             {"blends", std::move(blends)},
                             {"largest", Number(point.largest)},
                             {"distance", point.distance < 0.0 ? Value(Null{}) : Value(Number(point.distance))},
                             {"steps", Whole(point.steps)},
                             {"fixed_point", point.end == hopfield::End::fixed_point}});
    }
    // No memory is at hand here, so the neurons are counted from the file's grid: 5 rows of 4
    // columns are 20. A target index past the last name means no target and gives null.
    return {{"neurons", Whole(file.rows * file.columns)},
            {"names", file.names},
            {"target", swept.target < file.names.size() ? Value(file.names[swept.target]) : Value(Null{})},
            {"rows", std::move(rows)}};
}

// The memory must be set, as it is dereferenced at once. The helpers add their keys only where the
// rule or settings call for them.
Record WeightsHeading(const Loaded& learned)
{
    const hopfield::Memory& memory = *learned.memory;
    Record out{{"neurons", Whole(memory.Neurons())}, {"rule", std::string(hopfield::Name(memory.Settings().rule))}};
    AddActivities(out, memory);
    AddLearning(out, memory);
    AddTransforms(out, memory.Settings());
    return out;
}

Record PatternOverlapsRecord(const Loaded& learned)
{
    const hopfield::Memory& memory = *learned.memory;
    const std::size_t p = memory.Patterns().size();
    Reals overlaps = Matrix<Reals>(p, p, Written::real);
    // Replaces the empty values whole, so PatternOverlaps must give P * P numbers, row after row,
    // to agree with the shape set above.
    overlaps.values = hopfield::PatternOverlaps(memory);
    return {{"neurons", Whole(memory.Neurons())},
            {"rule", std::string(hopfield::Name(memory.Settings().rule))},
            {"names", learned.file.names},
            {"overlaps", std::move(overlaps)}};
}

// The rows are the measurements, one for each number of patterns; reference holds the theoretical
// loads to set them against. Which extra keys either gets depends on the flags below.
Record CapacityRecord(const Command& command, const Measured& measured)
{
    const hopfield::CapacityOptions& options = command.capacity;
    // All three flags are false for the modern rule, whose command still carries discrete settings
    // that must not add fields.
    const bool sparse = !command.modern && hopfield::SparseCapacityRows(options, command.settings);
    const bool perceptron = !command.modern && command.settings.rule == hopfield::Rule::perceptron;
    // Thinned rows also get the load over the fraction kept: a load of 0.1 with connections 0.5 is
    // 0.2 for each connection kept.
    const bool diluted = !command.modern && command.settings.connections < 1.0;
    Table rows;
    for (const hopfield::CapacityRow& row : measured.rows) {
        // The fields common to every rule come first; the optional ones are appended to this same
        // row, on the same conditions for all rows, so that the table keeps one set of fields.
        rows.rows.push_back({{"patterns", Whole(row.patterns)},
                             {"load", Number(row.load)},
                             {"recalled", Number(row.recalled)},
                             {"overlap", Number(row.overlap)},
                             {"stable", Number(row.stable)}});
        // The one-step estimate of the stable fraction beside it, for a rule that has one (hebb's).
        if (const auto one_step = hopfield::EntryOf(command.settings.rule).one_step_stable; one_step && !sparse && !command.modern)
            rows.rows.back().push_back({"one_step", Number(one_step(options.neurons, row.patterns))});
        // The perceptron's rows: the neurons whose row reached the margin, beside Cover's chance
        // that a row of N - 1 inputs can be learned at all.
        // Thinned connections: the load per connection kept as well, P / (c N).
        if (diluted) rows.rows.back().push_back({"load_kept", Number(row.load / command.settings.connections)});
        if (perceptron) {
            rows.rows.back().push_back({"learned", Number(row.learned)});
            rows.rows.back().push_back({"cover", Number(hopfield::CoverSeparable(row.patterns, hopfield::RowInputs(options.neurons, command.settings)))});
        }
        // The threshold is written for the covariance rule alone, although other rules may have
        // sparse rows too.
        if (sparse) {
            rows.rows.back().push_back({"errors", Number(row.errors)});
            rows.rows.back().push_back({"information", Number(row.information)});
            if (command.settings.rule == hopfield::Rule::covariance) rows.rows.back().push_back({"threshold", Number(row.threshold)});
        }
    }
    // Read by position, so ReferenceLoads must give at least three loads in the order named below.
    // They are written as reals, 1.0 staying 1.0.
    const std::vector<double> loads = hopfield::ReferenceLoads(options.neurons);
    Record reference{{"classic", AsIs(loads[0])}, {"half_ln", AsIs(loads[1])}, {"quarter_ln", AsIs(loads[2])}};
    if (!command.modern && command.settings.rule == hopfield::Rule::sequence)
        reference.push_back({"sequence", AsIs(hopfield::kSequenceCapacity)});
    // A rule's scaling law (the dense rule's), as a load named by the rule: the patterns it recalls
    // exactly, over N.
    const hopfield::RuleEntry& entry = hopfield::EntryOf(command.settings.rule);
    // exact_patterns is empty for a rule without such a law. It gives a number of patterns,
    // divided by N to be a load: 150 patterns on 100 neurons are 1.5.
    if (!command.modern && entry.exact_patterns && options.neurons >= 2)
        reference.push_back({entry.name, AsIs(entry.exact_patterns(command.settings, options.neurons) / static_cast<double>(options.neurons))});
    // Gardner's bound at the margin learned to: the most any weights hold.
    if (perceptron) reference.push_back({"gardner", AsIs(hopfield::GardnerMargin(command.settings.margin))});
    // Clipped hebb weights' retrieval capacity, and the patterns a connection kept stores as
    // asymmetric dilution grows extreme (2/pi, Derrida, Gardner and Zippelius 1987).
    if (!command.modern && command.settings.clip && command.settings.rule == hopfield::Rule::hebb)
        reference.push_back({"clipped", AsIs(hopfield::kClippedCapacity)});
    if (diluted) reference.push_back({"dilute", AsIs(hopfield::kDilutedCapacity)});
    // These depend on the activity of the patterns drawn, not on the number of neurons.
    if (sparse) {
        reference.push_back({"sparse", AsIs(hopfield::SparseCapacity(options.activity))});
        reference.push_back({"gardner", AsIs(hopfield::GardnerCapacity(options.activity))});
        reference.push_back({"gardner_bits", AsIs(hopfield::GardnerBits(options.activity))});
    }
    Record out{{"neurons", Whole(options.neurons)},
               {"trials", Whole(options.trials)},
               {"noise", Number(options.noise)},
               {"rule", std::string(command.modern ? "modern" : hopfield::Name(command.settings.rule))},
               {"rows", std::move(rows)},
               {"reference", std::move(reference)}};
    // Taken from the measurement, not from the command, so it is the beta that was measured with.
    if (command.modern) out.push_back({"beta", Number(measured.beta)});
    if (sparse) out.push_back({"activity", Number(options.activity)});
    if (!command.modern) AddTransforms(out, command.settings);
    if (perceptron) {
        out.push_back({"margin", Number(command.settings.margin)});
        out.push_back({"max_epochs", Whole(static_cast<std::size_t>(hopfield::PerceptronEpochs(command.settings)))});
    }
    return out;
}

// One row for each point of load and temperature, in the order they came, with the measured
// overlap beside the theory's.
Record PhaseRecord(const Command& command, const std::vector<hopfield::PhasePoint>& points)
{
    const hopfield::PhaseOptions& options = command.phase;
    Table rows;
    for (const hopfield::PhasePoint& p : points)
        rows.rows.push_back({{"load", Number(p.load)},
                             {"patterns", Whole(p.patterns)},
                             {"temperature", Number(p.temperature)},
                             {"overlap", Number(p.overlap)},
                             {"spread", Number(p.spread)},
                             {"theory", Number(p.theory)}});
    return {{"neurons", Whole(options.neurons)},
            {"trials", Whole(options.trials)},
            {"sweeps", Whole(static_cast<std::size_t>(options.sweeps))},
            {"rule", std::string(hopfield::Name(command.settings.rule))},
            {"rows", std::move(rows)}};
}

// The discrete counterpart of ModernManyRecord. Each run brings its overlaps and match with it, so
// nothing is judged again, and mixtures are not reported.
Record ManyRecord(const RecalledMany& many)
{
    const hopfield::Memory& memory = many.memory;
    const hopfield::PatternFile& file = many.learned->file;
    const std::size_t n = memory.Neurons(), p = memory.Patterns().size(), k = many.runs.size();
    Cells states = Matrix<Cells>(k, n);
    Reals overlaps = Matrix<Reals>(k, p, Written::real);
    Counts steps = Matrix<Counts>(k, 1), cycles = Matrix<Counts>(k, 1);
    // Both hold one number a run, so they are written as plain lists.
    steps.matrix = cycles.matrix = false;
    Names ends;
    tasks::List matches;
    for (const Ended& run : many.runs) {
        // Every run must bring N cells and P overlaps, or the rows after it would be shifted.
        states.values.insert(states.values.end(), run.state.begin(), run.state.end());
        overlaps.values.insert(overlaps.values.end(), run.overlaps.begin(), run.overlaps.end());
        steps.values.push_back(Whole(run.steps));
        cycles.values.push_back(Whole(run.cycle));
        ends.push_back(hopfield::Name(run.end));
        matches.items.push_back({run.match ? MatchOf(file.names[run.match->pattern], run.match->reversed, std::nullopt) : Value(Null{})});
    }
    // The stored patterns themselves are left out; names gives the order of the overlaps' columns.
    Record out = Heading(n, file);
    out.push_back({"states", std::move(states)});
    out.push_back({"steps", std::move(steps)});
    out.push_back({"end", std::move(ends)});
    out.push_back({"cycle", std::move(cycles)});
    out.push_back({"overlaps", std::move(overlaps)});
    out.push_back({"match", std::move(matches)});
    return out;
}
