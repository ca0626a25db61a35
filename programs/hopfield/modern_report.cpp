/*
 * Builds the text and CSV that report the continuous memory: one recall drawn state by state, a
 * sweep over beta, and the heading of a capacity table. Helpers in the unnamed namespace word the
 * memory, its beta, the weights and the ending, and ModernRecallText joins them. Nothing is
 * printed here: the whole text goes back to the caller. Long lists of patterns are cut to a few
 * names, so that many patterns do not swell a line.
 */
#include "modern_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json.h"
#include "numbers.h"
#include "report.h"

using hopfield::PatternFile;
using hopfield::Reals;
using numbers::Counted;
using numbers::Fixed;
using numbers::General;
using numbers::Padded;

namespace {


std::string Heading(const hopfield::ModernMemory& memory, const PatternFile& file)
{
    std::string names;
    // With 14 patterns the first twelve names are listed, then " ..." stands for the other two.
    for (std::size_t mu = 0; mu < file.names.size() && mu < 12; ++mu) names += (mu ? " " : "") + file.names[mu];
    if (file.names.size() > 12) names += " ...";
    const std::size_t p = memory.Count();
    return "modern memory of " + std::to_string(p) + (p == 1 ? " pattern" : " patterns") + " (" + names + "), " +
           std::to_string(file.rows) + " x " + std::to_string(file.columns) + " = " + Counted(memory.Neurons(), "neuron") + "\n";
}

std::string BetaWords(double beta, bool given)
{
    // The value is shown either way; the note marks a default. For 64 neurons 1/sqrt N is 0.125.
    return "beta " + General(beta) + (given ? "" : " (1/sqrt N, the scale attention uses)");
}

// The end in words, from its weights.
std::string Said(const hopfield::Reading& reading, std::span<const double> attention, const PatternFile& file)
{
    switch (reading.holds) {
    // patterns must hold at least one index here; it picks both the name and the weight, so
    // attention and file.names have to be in the same order.
    case hopfield::Holds::one:
        return "the stored pattern " + file.names[reading.patterns.front()] + " (weight " +
               Fixed(attention[reading.patterns.front()], 3) + ")";
    case hopfield::Holds::some: {
        std::string names;
        // Eight names at most: a blend of 11 patterns lists eight and ends in " and 3 more".
        for (std::size_t k = 0; k < reading.patterns.size() && k < 8; ++k) names += (k ? ", " : "") + file.names[reading.patterns[k]];
        if (reading.patterns.size() > 8) names += " and " + std::to_string(reading.patterns.size() - 8) + " more";
        return "a metastable state of " + names;
    }
    case hopfield::Holds::all: return "the average of all patterns";
    }
    // A value of holds outside the cases above gives empty text.
    return {};
}

// The largest weights, largest first: those that make up the state, five at the most.
std::string WeightsLine(std::span<const double> attention, const PatternFile& file)
{
    const hopfield::Reading reading = hopfield::ReadAttention(attention);
    std::string out = "weights";
    // The blank before the first entry parts it from the word "weights"; later entries get a
    // comma. Seven patterns give five entries and " and 2 more".
    for (std::size_t k = 0; k < reading.patterns.size() && k < 5; ++k)
        out += std::string(k ? ", " : " ") + file.names[reading.patterns[k]] + " " + Fixed(attention[reading.patterns[k]], 2);
    if (reading.patterns.size() > 5) out += " and " + std::to_string(reading.patterns.size() - 5) + " more";
    return out;
}

std::string Ending(hopfield::End end, std::size_t steps)
{
    return std::string(end == hopfield::End::fixed_point ? "fixed point" : "step limit reached") + " after " +
           std::to_string(steps) + (steps == 1 ? " step" : " steps");
}

}  // namespace

std::string DrawGray(std::span<const double> state, std::size_t columns)
{
    static constexpr char kRamp[] = ".:-=+*#%@";
    std::string out;
    for (std::size_t i = 0; i < state.size(); ++i) {
        // Clamps to [-1, 1], maps that to [0, 8] and rounds to the nearest of the nine grays, so
        // the index stays inside kRamp: -1 gives 0 ('.'), 0 gives 4 ('+'), 0.3 gives floor(5.7) =
        // 5 ('*') and 1 gives 8 ('@').
        const double level = std::floor((std::clamp(state[i], -1.0, 1.0) + 1.0) * 4.0 + 0.5);
        out += kRamp[static_cast<std::size_t>(level)];
        // The second test ends a last row that is shorter than the others; columns must not be 0.
        if ((i + 1) % columns == 0 || i + 1 == state.size()) out += '\n';
    }
    return out;
}

// run.states and run.attention are read in parallel, one entry a step, and must not be empty: the
// ending takes the last attention and counts states.size() - 1 steps, since entry 0 is the start.
std::string ModernRecallText(const hopfield::ModernMemory& memory, const PatternFile& file, const hopfield::ModernRun& run,
                             const std::string& start, bool beta_given, int max_steps)
{
    std::string out = Heading(memory, file) + BetaWords(memory.Beta(), beta_given) +
                      ", the whole state at each step, at most " + std::to_string(max_steps) +
                      (max_steps == 1 ? " step" : " steps") + "\nstart: " + start + "\n";
    for (std::size_t step = 0; step < run.states.size(); ++step) {
        out += "\nstep ";
        out += std::to_string(step);
        out += "  energy ";
        // The energy is not part of the run; it is worked out again here from each state.
        out += General(hopfield::ModernEnergy(memory, run.states[step]));
        out += "  ";
        out += WeightsLine(run.attention[step], file);
        out += '\n';
        out += DrawGray(run.states[step], file.columns);
    }
    const hopfield::Reading reading = hopfield::ReadAttention(run.attention.back());
    out += '\n';
    out += Ending(run.end, run.states.size() - 1);
    out += ": " + Said(reading, run.attention.back(), file) + "\n";
    return out;
}

std::string BetaText(const PatternFile& file, const std::string& start, int max_steps, std::size_t target,
                     const std::vector<hopfield::BetaPoint>& points)
{
    // No memory is passed in, so the neurons are counted from the grid: 8 rows of 8 columns make
    // 64.
    const std::size_t p = file.patterns.size(), n = file.rows * file.columns;
    std::string names;
    for (std::size_t mu = 0; mu < file.names.size() && mu < 12; ++mu) names += (mu ? " " : "") + file.names[mu];
    if (file.names.size() > 12) names += " ...";
    std::string out = "beta sweep of a modern memory of " + std::to_string(p) + (p == 1 ? " pattern" : " patterns") + " (" +
                      names + "), " + std::to_string(file.rows) + " x " + std::to_string(file.columns) + " = " +
                      Counted(n, "neuron") + ", at most " + std::to_string(max_steps) +
                      (max_steps == 1 ? " step" : " steps") + " a run\nstart: " + start + "\n";
    // The titles are set to the widths used below: 10 for beta, two blanks, 10 for the end, then
    // 8, 9, 10 and 7. Change both together.
    out += "\n      beta  end         blends  largest  distance  steps\n";
    for (const hopfield::BetaPoint& point : points) {
        std::string end = hopfield::Name(point.reading.holds);
        // Pads the name on the right to ten characters. The subtraction is unsigned, so a name
        // longer than ten would wrap round to a huge count.
        end += std::string(10 - end.size(), ' ');
        // A negative distance means there is none to give and prints as "-"; a "+" after the steps
        // marks a run stopped by the limit.
        out += Padded(General(point.beta), 10) + "  " + end + Padded(std::to_string(point.reading.patterns.size()), 8) +
               Padded(Fixed(point.largest, 3), 9) + Padded(point.distance < 0.0 ? "-" : Fixed(point.distance, 3), 10) +
               Padded(std::to_string(point.steps) + (point.end == hopfield::End::step_limit ? "+" : ""), 7) + "\n";
    }
    out += "\nend: pattern (one stored pattern holds 0.99 of the attention), metastable (a blend of several, not all, does),"
           " average (it takes all of them)\n"
           "blends: how many patterns that is; largest: the largest share of the attention one pattern has\n";
    // target equal to p means the start is no stored pattern: file.names has no such entry, and
    // the distance column needs no legend.
    if (target < p)
        out += "distance: |end - " + file.names[target] + "| / sqrt N; steps with + reached the step limit\n";
    else
        out += "steps with + reached the step limit\n";
    return out;
}

std::string BetaCsv(const std::vector<hopfield::BetaPoint>& points)
{
    std::string out = "beta,end,blends,largest,distance,steps,fixed_point\n";
    // Numbers go through the JSON writer, so they read back the same and a whole beta such as 2.0
    // is written 2. A missing distance leaves its field empty, which keeps the columns in place.
    for (const hopfield::BetaPoint& point : points)
        out += Number(point.beta).dump() + "," + hopfield::Name(point.reading.holds) + "," +
               std::to_string(point.reading.patterns.size()) + "," + Number(point.largest).dump() + "," +
               (point.distance < 0.0 ? "" : Number(point.distance).dump()) + "," + std::to_string(point.steps) + "," +
               (point.end == hopfield::End::fixed_point ? "true" : "false") + "\n";
    return out;
}

std::string ModernCapacityHeading(const hopfield::CapacityOptions& options, const hopfield::Settings& settings, double beta,
                                  bool beta_given)
{
    // noise is a fraction and is shown as a percentage: 0.1 becomes 10%.
    return "capacity of modern memories of " + Counted(options.neurons, "neuron") + ": " +
           std::to_string(options.trials) + (options.trials == 1 ? " trial" : " trials") + " a count, " +
           General(100.0 * options.noise) + "% of the cells flipped, seed " + std::to_string(settings.seed) + "\n" +
           BetaWords(beta, beta_given) + ", at most " + std::to_string(settings.max_steps) +
           (settings.max_steps == 1 ? " step" : " steps") + "; recalled: the sign of every cell of the end is the pattern's\n";
}

