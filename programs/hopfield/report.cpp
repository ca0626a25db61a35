/*
 * Builds what a person reads of recall, basin maps, capacity runs, Boltzmann learning, pattern
 * overlaps and weights, and the CSV of the runs that have rows. Most functions return the whole
 * text; the recall writer and the weights hand it on piece by piece. Recall goes in a fixed order:
 * Keep's function writes the heading and returns a second function, which writes and records each
 * state, and End then sums up the record. Describe and SettingsLine supply the opening lines of
 * both recall and map, so a change to either shows in both.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numeric>

#include "json.h"
#include "numbers.h"
#include "records.h"
#include "rules/covariance.h"
#include "rules/perceptron.h"

using hopfield::End;
using hopfield::Memory;
using hopfield::PatternFile;
using numbers::Fixed;
using numbers::Counted;
using numbers::General;
using numbers::Padded;

namespace {


// A match is tested first, so a state that has one is named by it even if a mixture is set too;
// with neither it is called spurious. The names are looked up by pattern index, so the file must
// name the patterns in the order the memory stores them.
std::string Said(const Verdict& verdict, const PatternFile& file)
{
    if (verdict.match) {
        const std::string& name = file.names[verdict.match->pattern];
        return verdict.match->reversed ? "the stored pattern " + name + " reversed" : "the stored pattern " + name;
    }
    if (verdict.mixture) {
        const hopfield::Mixture& m = *verdict.mixture;
        std::string terms;
        // The first term carries a sign only when negative, the later ones a spaced sign: signs +,
        // -, + over A, B, C give "A - B + C", and -, +, + give "-A + B + C".
        for (int k = 0; k < 3; ++k) terms += std::string(m.signs[k] > 0 ? (k ? " + " : "") : (k ? " - " : "-")) + file.names[m.patterns[k]];
        return "a mixture of " + file.names[m.patterns[0]] + ", " + file.names[m.patterns[1]] + " and " +
               file.names[m.patterns[2]] + ": sign(" + terms + ")";
    }
    return "a spurious state";
}

// The five largest overlaps (by size), largest first, each after its pattern's name: " A 0.98, B -0.12".
std::string LargestFive(const std::vector<double>& overlaps, const PatternFile& file)
{
    // Indices are sorted rather than values, so that each overlap can still be paired with its
    // name. The stable sort leaves overlaps of equal size, such as 0.5 and -0.5, in stored order,
    // which keeps the output repeatable.
    std::vector<std::size_t> order(overlaps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::fabs(overlaps[a]) > std::fabs(overlaps[b]); });
    std::string out;
    for (std::size_t k = 0; k < order.size() && k < 5; ++k)
        out += std::string(k ? ", " : " ") + file.names[order[k]] + " " + Fixed(overlaps[order[k]], 2);
    return out;
}

// The dynamics; the seed too where random updates use it, unless the line above already gave it.
std::string SettingsLine(const hopfield::Settings& s, bool seed_said = false)
{
    // At a temperature above 0 no tie is broken by the tie rule, and every update draws on the seed.
    const bool noisy = s.temperature > 0.0;
    std::string out = std::string(hopfield::Name(s.update)) + " updates" +
                      (noisy ? " at temperature " + General(s.temperature) : ", tie " + std::string(hopfield::Name(s.tie))) +
                      ", " + hopfield::Name(s.values) + " states, at most " + std::to_string(s.max_steps) +
                      (s.max_steps == 1 ? " step" : " steps");
    // Sweeps in random order need the seed even at temperature 0, and noise needs it in any order
    // of updates.
    if ((s.update == hopfield::Update::random || noisy) && !seed_said) out += ", seed " + std::to_string(s.seed);
    return out + "\n";
}

// How the run stopped, as the opening words of a sentence that End completes. The steps are passed
// in because the writer counts them itself, from the states it was given.
std::string Ending(const hopfield::Run& run, std::size_t steps)
{
    const std::string after = " after " + std::to_string(steps) + (steps == 1 ? " step" : " steps");
    switch (run.end) {
    case End::fixed_point: return "fixed point" + after;
    case End::cycle: return "cycle of length " + std::to_string(run.cycle) + after;
    case End::step_limit: return "step limit reached" + after;
    }
    // Reached only by a value outside the three cases. Without a default label, a compiler that
    // checks switches can point out a newly added end that has no text here.
    return {};
}

}  // namespace

// The result is either empty or begins with a space and an opening parenthesis, so it can be
// appended straight to a rule's name. WithSaid relies on exactly those two leading characters.
std::string TransformsSaid(const hopfield::Settings& s)
{
    std::vector<std::string> said;
    if (s.clip) said.emplace_back("clipped");
    if (s.connections < 1.0) said.push_back("connections " + General(s.connections) + " " + hopfield::Name(s.dilution));
    std::string out;
    for (const std::string& part : said) {
        // The first part opens the parenthesis and later ones follow a comma; an empty result so
        // far is what tells them apart.
        out += out.empty() ? " (" : ", ";
        out += part;
    }
    if (!out.empty()) out += ")";
    return out;
}

namespace {

// A rule's name with more said in parentheses: one pair of them, "perceptron (margin 0, clipped)".
std::string WithSaid(std::string rule, const std::string& said)
{
    if (said.empty()) return rule;
    // The two parentheses are joined: "perceptron (margin 0)" loses its last character, and "
    // (clipped)" its first two, which leaves the closing parenthesis of the second to end them
    // both.
    if (!rule.empty() && rule.back() == ')') {
        rule.pop_back();
        return rule + ", " + said.substr(2);
    }
    return rule + said;
}

}  // namespace

// Notes for the foot of a capacity table, empty when the weights are neither clipped nor diluted.
// The rows are needed only for dilution, and their values are printed in the order of the table.
std::string TransformsText(const hopfield::Settings& s, const std::vector<hopfield::CapacityRow>& rows)
{
    std::string out;
    if (s.clip)
        out += "clipped: each learned weight replaced by its sign times their mean size" +
               std::string(s.rule == hopfield::Rule::hebb ? "; hebb's retrieval capacity so falls to about 0.10 (Sompolinsky 1986; van Hemmen and Kuehn 1986)" : "") + "\n";
    if (s.connections < 1.0) {
        out += "connections kept: ";
        out += General(s.connections);
        out += s.dilution == hopfield::Dilution::symmetric ? ", w_ij and w_ji together" : ", each on its own";
        out += "; the load per connection kept, P / (c N), row by row:";
        for (const hopfield::CapacityRow& row : rows) {
            out += ' ';
            // The load counts patterns per neuron, so dividing by the fraction kept gives patterns
            // per connection: a load of 0.1 with half the connections kept prints 0.200.
            out += Fixed(row.load / s.connections, 3);
        }
        out += "\nas asymmetric dilution grows extreme a connection kept stores at most 2/pi = 0.637 patterns (Derrida, Gardner and Zippelius 1987)\n";
    }
    return out;
}

// The opening lines on a memory: its rule with the parameters in force, its patterns and size,
// then the activity and the learning result where they apply. Activity and threshold are asked of
// the memory, not of the settings, so they are the values it works with. Each part ends its own
// line, so callers can append directly.
std::string Describe(const Memory& memory, const PatternFile& file)
{
    const hopfield::Settings& s = memory.Settings();
    std::string rule = hopfield::Name(s.rule);
    if (s.rule == hopfield::Rule::dense) rule += " (degree " + std::to_string(s.degree) + ")";
    if (s.rule == hopfield::Rule::covariance)
        rule += " (activity " + General(memory.Activity()) + ", threshold " + General(memory.Threshold()) + ")";
    // An outcome exists only for a memory that learned towards a margin, so its presence, not the
    // rule's name, decides whether the margin is shown.
    if (memory.Outcome() != nullptr) rule += " (margin " + General(s.margin) + ")";
    rule = WithSaid(rule, TransformsSaid(s));
    std::string names;
    // Names stop after 12 to keep the line short, while the count of patterns comes from the
    // memory and stays complete.
    for (std::size_t mu = 0; mu < file.names.size() && mu < 12; ++mu) names += (mu ? " " : "") + file.names[mu];
    if (file.names.size() > 12) names += " ...";
    const std::size_t p = memory.Patterns().size();
    std::string out = rule + " memory of " + std::to_string(p) + (p == 1 ? " pattern" : " patterns") + " (" + names + "), " +
                      std::to_string(file.rows) + " x " + std::to_string(file.columns) + " = " + Counted(memory.Neurons(), "neuron") + "\n";
    // 0/1 cells: the patterns' own activity, all of them and each (the first 12).
    if (s.rule == hopfield::Rule::covariance || s.values == hopfield::Values::binary) {
        const std::vector<double> each = hopfield::Activities(memory.Patterns(), memory.Neurons());
        out += "the patterns' activity: " + Fixed(hopfield::MeanActivity(memory.Patterns(), memory.Neurons()), 3) + " (";
        // A pattern without a name in the file is shown by its number, counted from 1. The list is
        // cut at 12, but the mean before it is taken over all patterns.
        for (std::size_t mu = 0; mu < each.size() && mu < 12; ++mu)
            out += (mu ? ", " : "") + (mu < file.names.size() ? file.names[mu] : std::to_string(mu + 1)) + " " + Fixed(each[mu], 3);
        out += each.size() > 12 ? ", ...)\n" : ")\n";
    }
    // Learning towards a margin: how long it took, and the rows it never reached, said, not hidden.
    if (const hopfield::LearningOutcome* learned = memory.Outcome()) {
        // An empty list of short rows means success. Otherwise the epochs quoted are the limit,
        // since learning used them up, and at most 12 row indices follow, printed as they are
        // stored.
        const std::size_t n = memory.Neurons(), short_rows = learned->rows_short.size();
        if (short_rows == 0)
            out += "learned in " + Counted(learned->epochs, "epoch") + ": every pattern's stability is above the margin at every neuron\n";
        else {
            out += Counted(short_rows, "row") + " of " + std::to_string(n) + " did not reach the margin in " +
                   Counted(learned->max_epochs, "epoch") + " (the most; --max-epochs):";
            for (std::size_t k = 0; k < short_rows && k < 12; ++k) out += " " + std::to_string(learned->rows_short[k]);
            out += short_rows > 12 ? " ...\n" : "\n";
        }
    }
    return out;
}

// Gives the function that is called once the memory is ready and before the run starts. It writes
// the heading and returns the function that receives each state. Both hold this writer's address,
// so the writer must stay in place until the run is over. The counter and the records are not
// reset here, so one writer serves one run.
KeepFor RecallTextWriter::Keep()
{
    return [this](const Memory& memory, const Loaded& learned, const std::string& said) -> hopfield::Keep {
        memory_ = memory;
        // Only the address is kept: the loaded patterns must outlive the run and the call of End,
        // which reads their names.
        file_ = &learned.file;
        std::string heading = Describe(memory, learned.file) + SettingsLine(memory.Settings());
        // The delay is counted in steps under sync updates and in sweeps under the others, as one
        // pass over the neurons is a step there.
        if (const hopfield::Settings& s = memory.Settings(); s.lambda > 0.0)
            heading += "held notes: beside hebb's input, " + numbers::Printed("%.*g", 10, s.lambda) + " times the sequence rule's from the state " +
                       Counted(static_cast<std::size_t>(s.delay), s.update == hopfield::Update::sync ? "step" : "sweep") +
                       " back (above 1 each pattern gives way to the next)\n";
        // The weights' asymmetry is reported here once; for such a memory the lines of the steps
        // then show no energy.
        if (!memory.HasEnergy())
            heading += "no energy: the weights are asymmetric (w_ij is not w_ji), so the dynamics lower no energy function\n";
        if (memory.Settings().rule == hopfield::Rule::sequence && memory.Settings().update != hopfield::Update::sync)
            heading += "a sequence out of step: the first neurons to move pull the rest along and patterns are skipped; "
                       "sync updates (the sequence rule's default) play each in turn\n";
        write_(heading + "start: " + said + "\n");
        // A noisy run takes every step it may: its overlaps are held once, without a growing array's copies.
        if (noisy()) overlaps_.reserve((static_cast<std::size_t>(memory.Settings().max_steps) + 1) * memory.Patterns().size());
        // Takes the states in order, the first call being the start as step 0. Each call adds one
        // entry to the record, changed or not, so that a position in the record is a step's
        // number.
        return [this](std::span<const hopfield::Cell> state, double energy) {
            const std::size_t step = steps_++;
            std::string out = "\nstep " + std::to_string(step);
            // An unchanged state is neither drawn again nor measured again. The test on the step
            // matters because nothing has been kept to compare with before the first call.
            if (step > 0 && std::equal(state.begin(), state.end(), last_.begin(), last_.end())) {
                write_(out + ": no neuron changes\n");
                // The previous entry is repeated so that the record has no gaps: End averages over
                // steps and measures cycles by position, and a skipped step would shift both.
                if (noisy()) overlaps_.insert(overlaps_.end(), last_overlaps_.begin(), last_overlaps_.end());
                else stored_.push_back(stored_.back());
                return;
            }
            last_.assign(state.begin(), state.end());
            last_overlaps_ = hopfield::Overlaps(*memory_, state);
            // A noisy run keeps all its overlaps, one block per step in a flat array, for the mean
            // at the end. Other runs keep a single pattern index per step, which is enough to name
            // a cycle.
            if (noisy()) overlaps_.insert(overlaps_.end(), last_overlaps_.begin(), last_overlaps_.end());
            else {
                // An overlap of exactly 1 identifies a stored pattern; a reversed one, at -1,
                // counts as not stored. When two stored patterns are equal the first is taken each
                // time, so the same state gets the same index throughout.
                const auto same = std::find(last_overlaps_.begin(), last_overlaps_.end(), 1.0);
                stored_.push_back(same == last_overlaps_.end() ? kNotStored : static_cast<std::uint32_t>(same - last_overlaps_.begin()));
            }
            // NaN stands for no energy, and the field is then left out.
            if (!std::isnan(energy)) out += "  energy " + General(energy);
            out += "  overlap" + LargestFive(last_overlaps_, *file_);
            write_(out + "\n" + hopfield::DrawState(state, file_->columns, file_->on, file_->off));
        };
    };
}

// Closes the report of a run. A noisy run gets its mean overlaps; a cycle through at least two
// stored patterns is told as a sequence; everything else is named by judging the last state. It
// must come after the states have passed through Keep's function, whose records it reads.
std::string RecallTextWriter::End(const Recalled& recalled) const
{
    const Memory& memory = recalled.memory;
    const PatternFile& file = *file_;
    // The start was counted as a state but is no step, so at least that one state must have been
    // recorded, or the subtraction wraps around.
    const std::size_t steps = steps_ - 1;
    if (!noisy()) {
        // A cycle through stored patterns is named by them, in the order it plays them, with the
        // steps each is held for where that is more than one (held notes), and the steps between
        // them that are no stored pattern (a change of note that takes more than one step).
        const hopfield::Run& run = recalled.run;
        // A cycle longer than the recorded steps would make the first index below wrap around;
        // such a run falls through to the plain ending.
        if (run.end == hopfield::End::cycle && run.cycle <= steps) {
            std::vector<std::pair<std::uint32_t, std::size_t>> held;  // a pattern, its steps
            std::size_t between = 0;
            // Goes over exactly one cycle: with a length of 4 after 10 steps it reads steps 6 to
            // 9. Step 10 is one cycle after step 6 and would count the same place twice.
            for (std::size_t step = steps - run.cycle; step < steps; ++step) {
                // Neighbouring steps in one pattern merge into one note. Steps in no stored
                // pattern are only counted and do not split a note: A, A, none, B, B, none gives A
                // for 2, B for 2 and 2 between.
                if (stored_[step] == kNotStored) ++between;
                else if (!held.empty() && held.back().first == stored_[step]) ++held.back().second;
                else held.emplace_back(stored_[step], 1);
            }
            // The cycle may have been entered partway through a note: its two ends are one note.
            if (held.size() > 1 && held.front().first == held.back().first) {
                // For example, the steps A, B, B, A first give A 1, B 2, A 1, and after the merge
                // A 2, B 2. With a single entry front and back are the same note, hence the test
                // on the size.
                held.front().second += held.back().second;
                held.pop_back();
            }
            // With fewer than two notes there is no order to tell, and the ending below judges the
            // last state instead.
            if (held.size() > 1) {
                // Equal lengths are said once for all notes, and not at all when they are 1;
                // unequal ones are given after each name.
                const bool even = std::all_of(held.begin(), held.end(), [&](const auto& note) { return note.second == held.front().second; });
                std::string played;
                for (const auto& [mu, count] : held)
                    played += " " + file.names[mu] + (even ? "" : " (" + Counted(count, "step") + ")");
                played += " in turn";
                if (even && held.front().second > 1) played += ", each for " + Counted(held.front().second, "step");
                if (between > 0) played += ", and " + Counted(between, "step") + " between them in no stored pattern";
                return "\n" + Ending(run, steps) + ": the stored patterns" + played + "\n";
            }
        }
        return "\n" + Ending(run, steps) + ": " + Said(Judge(memory, run.states.back()), file) + "\n";
    }
    // A noisy run never settles: what it holds is its overlaps over time, the largest five.
    const std::size_t p = memory.Patterns().size();
    // The array holds p overlaps per step, so skipping SecondHalf(steps) blocks of p leaves out
    // the early steps, in which the start still shows. The line printed below names the same first
    // step, and the two must change together.
    const std::vector<double> mean = hopfield::MeanOverlaps(std::span(overlaps_).subspan(hopfield::SecondHalf(steps) * p), p);
    std::string out = "\n" + Ending(recalled.run, steps) + ": noisy neurons never settle\n";
    out += "mean overlap over steps " + std::to_string(hopfield::SecondHalf(steps)) + "-" + std::to_string(steps) + ":";
    return out + LargestFive(mean, file) + "\n";
}

// Lists each end with the share of start states that lead to it, in the order the caller gives.
// Ends are judged and named as in recall, but a cycle is named only by the one state kept for it.
std::string MapText(const Memory& memory, const PatternFile& file, const std::vector<hopfield::MapEnd>& ends)
{
    // Every state of N two-valued neurons is a start, so there are 2^N of them. The shift is
    // defined only for N below 64.
    const std::uint64_t starts = std::uint64_t{1} << memory.Neurons();
    std::string out = Describe(memory, file) + SettingsLine(memory.Settings()) + std::to_string(starts) + " start states, " +
                      std::to_string(ends.size()) + (ends.size() == 1 ? " end\n" : " ends\n");
    for (const hopfield::MapEnd& end : ends) {
        // A share of all starts: a basin of 6 among the 16 starts of 4 neurons prints 37.5%.
        out += "\nbasin " + std::to_string(end.basin) + " (" +
               Fixed(100.0 * static_cast<double>(end.basin) / static_cast<double>(starts), 1) + "%): ";
        out += end.end == End::cycle ? "cycle of length " + std::to_string(end.cycle) : hopfield::Name(end.end);
        out += ", " + Said(Judge(memory, end.state), file) + "\n";
        out += hopfield::DrawState(end.state, file.columns, file.on, file.off);
    }
    return out;
}

namespace {

// The covariance rule's theta in capacity's heading: given, its default, or each row's best.
std::string CapacityThreshold(const hopfield::CapacityOptions& options, const hopfield::Settings& settings)
{
    // Empty for rules without this threshold. The search for the best one is tested first, so it
    // takes precedence over a given value, and the default comes last. Each text ends in a comma
    // and a space because the heading continues straight after it.
    if (settings.rule != hopfield::Rule::covariance) return {};
    if (options.best_threshold) return "each row at the threshold of -a + k/20 (k = 0 to 20) that recalls most, ";
    if (settings.threshold) return "threshold " + General(*settings.threshold) + ", ";
    return "threshold " + General(hopfield::DefaultThreshold(options.activity)) + " (1/2 - a), ";
}

}  // namespace

// The lines above a capacity table, made from options and settings alone, since no single memory
// stands for all the trials. It therefore tests the rule itself for the margin, where Describe
// asks the memory for its outcome.
std::string CapacityHeading(const hopfield::CapacityOptions& options, const hopfield::Settings& given)
{
    const hopfield::Settings& settings = given;
    std::string rule = hopfield::Name(settings.rule);
    if (settings.rule == hopfield::Rule::dense) rule += " (degree " + std::to_string(settings.degree) + ")";
    if (settings.rule == hopfield::Rule::perceptron)
        rule += " (margin " + General(settings.margin) + ", at most " + Counted(static_cast<std::size_t>(hopfield::PerceptronEpochs(settings)), "epoch") + ")";
    rule = WithSaid(rule, TransformsSaid(settings));
    // This decides what the noise means in the heading: for sparse rows a share of the on cells,
    // moved elsewhere so that their number stays the same; otherwise a share of all cells,
    // flipped. A noise of 0.1 prints as 10% in both.
    const bool sparse = hopfield::SparseCapacityRows(options, settings);
    return "capacity of " + rule + " memories of " + Counted(options.neurons, "neuron") + ": " +
           std::to_string(options.trials) + (options.trials == 1 ? " trial" : " trials") + " a count, " +
           (sparse ? "activity " + General(options.activity) + ", " + CapacityThreshold(options, settings) + General(100.0 * options.noise) +
                         "% of each pattern's on cells moved to cells that were off"
                   : General(100.0 * options.noise) + "% of the cells flipped") +
           ", seed " + std::to_string(settings.seed) + "\n" +
           // A cycle is played with sync updates, 2 P steps from its first pattern, whatever the defaults.
           (settings.rule == hopfield::Rule::sequence
                ? "sync updates, tie " + std::string(hopfield::Name(settings.tie)) + ", " + hopfield::Name(settings.values) +
                      " states, 2 P steps a run from the first pattern, the last P measured\n"
                : SettingsLine(settings, true));
}

// The table under CapacityHeading, with notes that explain its columns and give loads to compare
// with. The flags choose both header and notes, but test them in different orders, so at most one
// of modern, sequence and sparse should be set.
std::string CapacityText(const hopfield::CapacityOptions& options, const std::vector<hopfield::CapacityRow>& rows,
                         bool modern, bool sequence, bool sparse)
{
    // A sequence shows the same two fields under other names: "kept" is the row's recalled and
    // "exact" its stable. The widths of the headers match the padding below, so a column's width
    // has to change in both places.
    std::string out = sequence ? "\npatterns   load      kept  overlap   exact\n"
                      : sparse ? std::string("\npatterns   load  recalled  overlap  stable  errors    bits") + (options.best_threshold ? "   theta" : "") + "\n"
                               : "\npatterns   load  recalled  overlap  stable\n";
    for (const hopfield::CapacityRow& row : rows)
        out += Padded(std::to_string(row.patterns), 8) + Padded(Fixed(row.load, 3), 7) + Padded(Fixed(row.recalled, 3), 10) +
               Padded(Fixed(row.overlap, 3), 9) + Padded(Fixed(row.stable, 3), 8) + (sparse ? Padded(Fixed(row.errors, 3), 8) + Padded(Fixed(row.information, 3), 8) : std::string()) +
               (sparse && options.best_threshold ? Padded(Fixed(row.threshold, 2), 8) : std::string()) +
               "\n";
    // Sparse patterns get their own notes because both reference loads depend on the activity, and
    // because overlap here is a correlation, not the plain agreement of cells.
    if (sparse)
        return out + "\noverlap: the correlation of the end's and the pattern's deviations from a (1 at the pattern, about 0 "
                     "for an unrelated one); errors: the cells the end gets wrong, over the "
                     "pattern's N a on cells; bits: information stored per weight, load (H(a) - H(xi | end)), H the binary "
                     "entropy\nreference loads: 1/(2 a |ln a|) = " +
               Fixed(hopfield::SparseCapacity(options.activity), 3) +
               " (sparse patterns as a -> 0, Tsodyks and Feigel'man 1988), beside 0.138 (unbiased patterns)\nthe most any "
               "weights hold: " +
               Fixed(hopfield::GardnerCapacity(options.activity), 3) + " patterns a neuron, " +
               Fixed(hopfield::GardnerBits(options.activity), 3) +
               " bits a weight (Gardner 1988: 2 at a = 0.5, towards 1/(2 ln 2) = 0.721 as a -> 0)\n";
    if (modern)
        return out + "\nno reference loads: those of the discrete rules (0.138, 1/(2 ln N)) do not hold for the modern "
                     "memory, which recalls far more patterns than it has neurons\n";
    if (sequence)
        return out + "\nkept: runs whose overlap with the pattern due was at least 0.9 at each of the last P steps; overlap: its mean "
                     "over them; exact: patterns whose one step is exactly the next\nreference loads: " +
               Fixed(hopfield::kSequenceCapacity, 3) +
               " (a cycle played by sync updates, Duering, Coolen and Sherrington 1998), beside 0.138 (a memory that holds its "
               "patterns still)\n";
    // ln 1 is 0: the two loads of ln N have no value for a single neuron.
    const std::vector<double> loads = hopfield::ReferenceLoads(options.neurons);
    if (options.neurons < 2) return out + "\nreference loads: 0.138 (the classic limit); 1/(2 ln N) needs 2 neurons or more\n";
    // For 100 neurons ln N is 4.605, so the two loads print as 0.1086 and 0.0543.
    out += "\nreference loads: 0.138 (the classic limit), 1/(2 ln N) = " + Fixed(loads[1], 4) +
           " and 1/(4 ln N) = " + Fixed(loads[2], 4) + " (nearly every pattern recalled)\n";
    return out;
}

// The table for weights learned towards a margin. Beside the measured share of neurons that
// learned their row it sets a computed one, the chance that such a row can be learned at all, so
// that a failure of learning can be told from a load that is too high.
std::string PerceptronCapacityText(const hopfield::CapacityOptions& options, const hopfield::Settings& settings,
                                   const std::vector<hopfield::CapacityRow>& rows)
{
    std::string out = "\npatterns   load  recalled  overlap  stable  learned   cover\n";
    // The chance depends on how many inputs a row has, which RowInputs works out from the neurons
    // and the settings, so each row of the table is compared under the same settings it was run
    // with.
    for (const hopfield::CapacityRow& row : rows)
        out += Padded(std::to_string(row.patterns), 8) + Padded(Fixed(row.load, 3), 7) + Padded(Fixed(row.recalled, 3), 10) +
               Padded(Fixed(row.overlap, 3), 9) + Padded(Fixed(row.stable, 3), 8) + Padded(Fixed(row.learned, 3), 9) +
               Padded(Fixed(hopfield::CoverSeparable(row.patterns, hopfield::RowInputs(options.neurons, settings)), 3), 8) + "\n";
    return out +
           "\nlearned: the neurons whose row reached the margin; cover: the chance that a row can be learned at all at margin 0, "
           "P random points split in the row's N - 1 inputs (Cover 1965)\nthe most any weights hold: " +
           Fixed(hopfield::GardnerMargin(settings.margin), 3) + " patterns a neuron at margin " + General(settings.margin) +
           " (Gardner 1988: 1 / integral from -k of Dt (t + k)^2, 2 at margin 0), beside 0.138 (hebb) and 1 (pinv)\n";
}

// One line on how many patterns the rule recalls exactly, taken from its entry in the table of
// rules. It is empty for a rule without such a law and for fewer than 2 neurons, so the caller can
// append it unconditionally.
std::string LawReference(const hopfield::CapacityOptions& options, const hopfield::Settings& settings)
{
    const hopfield::RuleEntry& entry = hopfield::EntryOf(settings.rule);
    if (!entry.exact_patterns || options.neurons < 2) return {};
    const double count = entry.exact_patterns(settings, options.neurons);
    // The load is the count over the neurons: 20 patterns in 100 neurons print as 20.0 and 0.200.
    return std::string(entry.name) + " memories: " + Fixed(count, 1) + " patterns, a load of " +
           Fixed(count / static_cast<double>(options.neurons), 3) + ", recalled exactly: " + entry.exact_law + "\n";
}

// The same rows for a program to read, without the rounding to three places that the tables use.
// Optional columns are added in a fixed order, and header and rows must agree on it. The header
// takes sparse before perceptron while the rows would add both, so only one of the two may be set.
std::string CapacityCsv(const hopfield::CapacityOptions& options, const hopfield::Settings& settings,
                        const std::vector<hopfield::CapacityRow>& rows, bool sparse, bool perceptron)
{
    const bool diluted = settings.connections < 1.0;
    const bool best_threshold = options.best_threshold;
    std::string out = sparse       ? std::string("patterns,load,recalled,overlap,stable,errors,information") + (best_threshold ? ",threshold\n" : "\n")
                      : perceptron ? "patterns,load,recalled,overlap,stable,learned,cover\n"
                                   : "patterns,load,recalled,overlap,stable\n";
    // Every header above ends in a newline, so the extra name goes in just before it: "stable" and
    // the line's end become "stable,load_kept" and the line's end.
    if (diluted) out.insert(out.size() - 1, ",load_kept");
    for (const hopfield::CapacityRow& row : rows) {
        out += std::to_string(row.patterns) + "," + Number(row.load).dump() + "," + Number(row.recalled).dump() + "," +
               Number(row.overlap).dump() + "," + Number(row.stable).dump();
        if (sparse) out += ',' + Number(row.errors).dump() + ',' + Number(row.information).dump();
        if (sparse && best_threshold) out += ',' + Number(row.threshold).dump();
        if (perceptron)
            out += ',' + Number(row.learned).dump() + ',' + Number(hopfield::CoverSeparable(row.patterns, hopfield::RowInputs(options.neurons, settings))).dump();
        // Last in the row, as in the header, and computed as in TransformsText: the load over the
        // fraction of connections kept.
        if (diluted) out += ',' + Number(row.load / settings.connections).dump();
        out += "\n";
    }
    return out;
}

// Reports a trained Boltzmann machine: its size and method, the log-likelihood after each epoch,
// two values to judge it by, and samples if any were asked for. The samples are drawn here, while
// the text is built, so a large number of them makes this call slow.
std::string BoltzmannText(const Command& command, const Trained& trained)
{
    const hopfield::Machine& m = trained.machine;
    const hopfield::PatternFile& file = trained.data->file;
    // Only pairs with i < j are added up, so a weight between two units counts once and a unit's
    // entry with itself not at all. Entries are 0 or 1, which makes the sum a count.
    std::size_t joined = 0;
    for (std::size_t i = 0; i < m.Units(); ++i)
        for (std::size_t j = i + 1; j < m.Units(); ++j) joined += m.connected[i * m.Units() + j];
    const hopfield::BoltzmannOptions& o = command.boltzmann;
    const char* how = o.method == hopfield::Method::exact ? "exact: every state summed"
                      : o.method == hopfield::Method::sample ? "sample: annealed Gibbs sweeps, noisy clamping"
                                                             : "cd: contrastive divergence";
    std::string names;
    for (std::size_t mu = 0; mu < file.names.size() && mu < 12; ++mu) names += (mu ? " " : "") + file.names[mu];
    if (file.names.size() > 12) names += " ...";
    std::string out = "boltzmann machine of " + Counted(m.visible, "visible unit") + " and " + Counted(m.hidden, "hidden unit") +
                      " (connect " + command.connect + ": " + Counted(joined, "weight") + "), learned from " +
                      Counted(file.patterns.size(), "pattern") + " (" + names + "), " + std::to_string(file.rows) + " x " +
                      std::to_string(file.columns) + "\nmethod " + how +
                      (o.method == hopfield::Method::cd ? " (CD-" + std::to_string(o.cd_steps) + ")" : std::string()) + "; " +
                      Counted(static_cast<std::size_t>(o.epochs), "epoch") + " at rate " + General(o.rate) + ", seed " +
                      std::to_string(command.settings.seed) + "\n\nepoch  log-likelihood\n";
    // Epochs are numbered from 1. An epoch without a likelihood prints "none" padded to the same
    // 14 characters as a number, which keeps the column straight.
    for (std::size_t k = 0; k < trained.curve.size(); ++k)
        out += Padded(std::to_string(k + 1), 5) + "  " + (trained.curve[k] ? Padded(Fixed(*trained.curve[k], 4), 14) : std::string("          none")) + "\n";
    // The best possible model gives each distinct pattern the same chance, so 4 distinct patterns
    // have an optimum of -ln 4 = -1.3863. The uniform model knows nothing of the patterns, and
    // learning should bring the curve from near it towards the optimum.
    out += "\nthe optimum: " + Fixed(trained.optimum, 4) + " (-ln " + std::to_string(trained.distinct) + ", the " +
           Counted(trained.distinct, "distinct pattern") + " equally likely); the uniform model: " + Fixed(trained.uniform, 4) +
           " (-" + std::to_string(m.visible) + " ln 2)\n";
    // The last epoch is enough to decide on the note, which explains the word "none" in the
    // column.
    if (!trained.curve.empty() && !trained.curve.back())
        out += "none: too many units to sum every state; the log-likelihood is given where they can be summed\n";
    if (command.samples > 0) {
        out += "\n" + Counted(command.samples, "state") + " of the learned machine, a Gibbs chain's visible units one sweep apart:\n";
        // The machine's visible units are laid out row by row in the file's shape, so each sample
        // must hold at least rows times columns units. The command's seed makes the samples
        // repeatable.
        for (const std::vector<std::uint8_t>& state : SampleBoltzmann(m, command.samples, 1, command.settings.seed)) {
            for (std::size_t r = 0; r < file.rows; ++r) {
                // The newline comes before each row and one more follows the last, which leaves a
                // blank line ahead of every sample.
                out += "\n";
                for (std::size_t c = 0; c < file.columns; ++c) out += state[r * file.columns + c] ? 'O' : '.';
            }
            out += "\n";
        }
    }
    return out;
}

// An epoch whose likelihood could not be computed leaves its field empty, so the row still has two
// fields.
std::string BoltzmannCsvRow(std::size_t epoch, std::optional<double> likelihood)
{
    return std::to_string(epoch) + "," + (likelihood ? Number(*likelihood).dump() : std::string()) + "\n";
}

// A square table of every stored pattern against every other, with names along the top and down
// the side. The values come as one flat array, row after row, so the names must be as many as the
// memory's patterns and in the same order.
std::string PatternOverlapsText(const Loaded& learned)
{
    const hopfield::Memory& memory = *learned.memory;
    const std::vector<std::string>& names = learned.file.names;
    const std::size_t p = names.size();
    const std::vector<double> m = hopfield::PatternOverlaps(memory);
    // The names' column is at least 6 wide, or one more than the longest name, and value columns
    // are one wider still. At the least width a value such as -0.123 takes 6 of 7 characters and
    // keeps a space before it.
    std::size_t width = 6;
    for (const std::string& name : names) width = std::max(width, name.size() + 1);
    std::string out = "the stored patterns' overlaps with one another (" + std::string(hopfield::Name(memory.Settings().rule)) +
                      (memory.Settings().rule == hopfield::Rule::covariance ? ": the correlation of their deviations from a" : ": xi . xi' / N") +
                      ")\n" + std::string(width, ' ');
    for (const std::string& name : names) out += Padded(name, width + 1);
    out += "\n";
    for (std::size_t mu = 0; mu < p; ++mu) {
        out += names[mu] + std::string(width - names[mu].size(), ' ');
        for (std::size_t nu = 0; nu < p; ++nu) out += Padded(Fixed(m[mu * p + nu], 3), width + 1);
        out += "\n";
    }
    return out;
}

// Writes the weight matrix one line per neuron and hands each line to the caller at once. The
// values are formatted twice, first to measure and then to print, which costs time but avoids
// building a second, much larger copy of the matrix as text.
void WriteWeightsText(const Memory& memory, const std::function<void(const std::string&)>& write)
{
    const std::vector<double> w = memory.Weights();
    const std::size_t n = memory.Neurons();
    // Every column as wide as the widest value: found first, so that no row is held but the one written.
    char text[64];
    std::size_t width = 0;
    for (double v : w) width = std::max(width, numbers::GeneralInto(text, v));
    std::string row;
    // Space for n values with a separator each, and the newline. Clearing a string in practice
    // keeps its memory, so the rows share this one allocation.
    row.reserve(n * (width + 1) + 1);
    for (std::size_t i = 0; i < n; ++i) {
        row.clear();
        for (std::size_t j = 0; j < n; ++j) {
            if (j) row += ' ';
            const std::size_t length = numbers::GeneralInto(text, w[i * n + j]);
            // Spaces go first, so the values line up on the right. The difference cannot fall
            // below zero, because the first pass formatted this same value in the same way and
            // took the widest.
            row.append(width - length, ' ').append(text, length);
        }
        row += '\n';
        write(row);
    }
}

