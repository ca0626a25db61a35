/*
 * Turns the measured points of a phase diagram into text: a table with a character map below it,
 * or CSV. The table and the CSV take the points in the order given, one line a point. The map
 * finds them by index instead, so the vector must hold, for each load in turn, one point per
 * temperature in the order of the options.
 */
#include "phase_report.h"

#include <algorithm>
#include <cmath>

#include "json.h"
#include "numbers.h"

using numbers::Counted;
using numbers::Fixed;
using numbers::General;
using numbers::Padded;

namespace {

// The ramp of the map, from overlap 0 (or below) to 1.
constexpr char kRamp[] = " .:-=+*#%@";

// One character for an overlap: a negative overlap prints as blank, like 0.
char Shade(double overlap)
{
    // Ten characters give the levels 0 to 9, and the nearest is taken: 0.5 becomes 4.5, rounds up
    // to 5 and prints '+'. The clamp keeps the index inside the ramp.
    const double level = std::clamp(overlap, 0.0, 1.0) * 9.0;
    return kRamp[static_cast<int>(std::floor(level + 0.5))];
}

}  // namespace

std::string PhaseText(const hopfield::PhaseOptions& options, const hopfield::Settings& settings,
                      const std::vector<hopfield::PhasePoint>& points)
{
    // Both lists must have at least one entry, since the map's caption reads their front and back.
    const std::size_t loads = options.loads.size(), temperatures = options.temperatures.size();
    const std::size_t sweeps = static_cast<std::size_t>(options.sweeps), from = hopfield::SecondHalf(sweeps);
    std::string out = "phase diagram of " + std::string(hopfield::Name(settings.rule)) + " memories of " +
                      Counted(options.neurons, "neuron") + ": " + Counted(options.trials, "trial") + " a load, " +
                      Counted(sweeps, "random-order sweep") + " a run, seed " + std::to_string(settings.seed) + "\n" +
                      "a run starts at a stored pattern; its overlap with it is averaged over " +
                      (from == sweeps ? "sweep " + std::to_string(sweeps) : "sweeps " + std::to_string(from) + "-" + std::to_string(sweeps)) +
                      "\n" +
                      "theory: the replica-symmetric retrieval overlap m(load, T) of Amit, Gutfreund and Sompolinsky (1987)\n";
    out += "\n  load  patterns  temperature  overlap  spread  theory\n";
    for (const hopfield::PhasePoint& p : points)
        out += Padded(General(p.load), 6) + Padded(std::to_string(p.patterns), 10) + Padded(General(p.temperature), 13) +
               Padded(Fixed(p.overlap, 3), 9) + Padded(Fixed(p.spread, 3), 8) + Padded(Fixed(p.theory, 3), 8) + "\n";

    out += "\nthe measured overlap, load across (" + General(options.loads.front()) + " to " + General(options.loads.back()) +
           ") and temperature down: '" + kRamp + "' from 0 to 1\n" +
           "_ after the last temperature at which the theory retrieves (T_M); ~ where T reaches T_g = 1 + sqrt(load)\n";
    for (std::size_t b = 0; b < temperatures; ++b) {
        std::string row = Padded(General(options.temperatures[b]), 6) + " |";
        for (std::size_t a = 0; a < loads; ++a) {
            // The points run through all temperatures of one load before the next load: with 3
            // temperatures, load 1 at temperature 2 is point 5.
            const hopfield::PhasePoint& p = points[a * temperatures + b];
            // The column's next point must have a theory of exactly 0, or there must be no next
            // point.
            const bool last_retrieving = p.theory > 0.0 && (b + 1 == temperatures || points[a * temperatures + b + 1].theory == 0.0);
            const double glass = hopfield::GlassTemperature(p.load);
            // Only the first temperature at or above T_g is marked, so the previous one must lie
            // below it.
            const bool reaches_glass = p.temperature >= glass && (b == 0 || options.temperatures[b - 1] < glass);
            row += Shade(p.overlap);
            // Where both marks fall on one cell, '_' wins.
            row += last_retrieving ? '_' : reaches_glass ? '~' : ' ';
        }
        out += row + "|\n";
    }
    return out;
}

std::string PhaseCsv(const std::vector<hopfield::PhasePoint>& points)
{
    std::string out = "load,patterns,temperature,overlap,spread,theory\n";
    for (const hopfield::PhasePoint& p : points)
        out += Number(p.load).dump() + "," + std::to_string(p.patterns) + "," + Number(p.temperature).dump() + "," +
               Number(p.overlap).dump() + "," + Number(p.spread).dump() + "," + Number(p.theory).dump() + "\n";
    return out;
}

