// The Boltzmann machine as a task: its visible patterns read from the command's files, the
// machine planned and trained, and its record.
#include <algorithm>
#include <cmath>

#include "base/exact.h"
#include "base/parallel.h"
#include "base/random.h"
#include "internal.h"
#include "numbers.h"
#include "records.h"

namespace {

using tasks::Null;
using tasks::Real;
using tasks::Record;
using tasks::Written;

Real Number(double value) { return {value, Written::number}; }

}  // namespace

// Read, plan, fit, in that order: a machine has one visible unit for each cell of a pattern, so
// files of 5 x 7 cells plan 35. An empty result means a failure that is filled in, or a stop that
// was asked for, which FitBoltzmann reports without touching failure.
std::optional<Trained> TrainBoltzmann(const Command& command, const ProgressReport& progress, Failure& failure, const EpochDone& each)
{
    std::optional<Loaded> loaded = ReadPatternFiles(command, failure);
    if (!loaded) return std::nullopt;
    std::optional<Trained> trained = PlanBoltzmann(command, loaded->file.rows * loaded->file.columns, failure);
    // The patterns are moved into the fit, so loaded must not be read after this line. The test of
    // trained comes first because the fit needs the machine it holds.
    if (!trained || !FitBoltzmann(command, *trained, std::move(*loaded), progress, failure, each)) return std::nullopt;
    return trained;
}

std::optional<Trained> TrainBoltzmann(const Command& command, Loaded loaded, const ProgressReport& progress, Failure& failure)
{
    std::optional<Trained> trained = PlanBoltzmann(command, loaded.file.rows * loaded.file.columns, failure);
    if (!trained || !FitBoltzmann(command, *trained, std::move(loaded), progress, failure)) return std::nullopt;
    return trained;
}

// Gives a machine that has learned nothing yet: its curve is empty, which FitBoltzmann reads as no
// epochs done. Both faults here come from the options, hence the usage status.
std::optional<Trained> PlanBoltzmann(const Command& command, std::size_t visible, Failure& failure)
{
    std::vector<std::uint8_t> connected;
    if (const std::string fault = hopfield::ConnectionPlan(command.connect, visible, command.hidden, connected); !fault.empty()) {
        failure = {kStatusUsage, fault};
        return std::nullopt;
    }
    Trained trained;
    trained.machine = hopfield::NewMachine(visible, command.hidden, std::move(connected), command.settings.seed);
    if (const std::string fault = hopfield::CheckBoltzmann(trained.machine, command.boltzmann); !fault.empty()) {
        failure = {kStatusUsage, fault};
        return std::nullopt;
    }
    return trained;
}

// A cell above 0 becomes a unit that is on, anything else one that is off: 1, -1, 0 turns into 1,
// 0, 0.
std::vector<std::vector<std::uint8_t>> VisiblePatterns(const Loaded& loaded)
{
    std::vector<std::vector<std::uint8_t>> patterns;
    for (const hopfield::State& pattern : loaded.file.patterns) {
        std::vector<std::uint8_t> on(pattern.size());
        for (std::size_t i = 0; i < pattern.size(); ++i) on[i] = pattern[i] > 0 ? 1 : 0;
        patterns.push_back(std::move(on));
    }
    return patterns;
}

// Trains the machine in place and can go on from an earlier fit: the curve's length tells how many
// epochs are behind it, and new values are added at its end. On false, failure is filled in for a
// wrong pattern size and left alone after a stop.
bool FitBoltzmann(const Command& command, Trained& trained, Loaded loaded, const ProgressReport& progress, Failure& failure,
                  const EpochDone& each)
{
    const std::size_t v = trained.machine.visible;
    if (loaded.file.rows * loaded.file.columns != v) {
        failure = {kStatusInput, "patterns of " + std::to_string(loaded.file.rows * loaded.file.columns) + " cells for a machine of " +
                                     std::to_string(v) + " visible units"};
        return false;
    }
    const std::vector<std::vector<std::uint8_t>> patterns = VisiblePatterns(loaded);
    hopfield::BoltzmannOptions options = command.boltzmann;
    options.seed = command.settings.seed;
    // With 100 values in the curve and 50 epochs asked for, the total in the progress text is 150,
    // while count starts again from 1 in this call.
    options.epochs_done = static_cast<int>(trained.curve.size());
    // The distinct patterns, each counted at its first appearance.
    trained.distinct = 0;
    for (std::size_t mu = 0; mu < patterns.size(); ++mu)
        trained.distinct += std::find(patterns.begin(), patterns.begin() + static_cast<std::ptrdiff_t>(mu), patterns[mu]) ==
                            patterns.begin() + static_cast<std::ptrdiff_t>(mu);
    // The log of 1 / distinct, a pattern's probability when the distinct ones share it all
    // equally: -log 4 for 4 of them. The uniform value spreads it over all 2^v visible states
    // instead, so 10 units give -10 log 2.
    trained.optimum = -hopfield::Log(static_cast<double>(trained.distinct));
    trained.uniform = -static_cast<double>(v) * hopfield::Log(2.0);
    const auto epochs = static_cast<std::size_t>(options.epochs);
    std::size_t count = 0;
    hopfield::Train(trained.machine, patterns, options, [&](int epoch, std::optional<double> likelihood) {
        trained.curve.push_back(likelihood);
        if (each) each(trained.curve.size(), likelihood);
        ++count;
        progress(count, epochs, "learning: epoch " + std::to_string(epoch) + " of " + std::to_string(options.epochs_done + options.epochs));
    });
    progress(epochs, epochs, {});
    if (hopfield::StopRequested()) return false;
    // Done last, because the size check and VisiblePatterns read loaded before it is given away.
    // BoltzmannRecord takes the names from data, so a machine must be fitted before its record is
    // made.
    trained.data = std::make_shared<const Loaded>(std::move(loaded));
    return true;
}

// Runs one chain of count x sweeps sweeps and keeps the visible units at the end of each stretch.
// start is empty or has a value for each visible unit, held has no more entries than the machine
// has units, and sweeps is 1 or more.
std::vector<std::vector<std::uint8_t>> SampleBoltzmann(const hopfield::Machine& m, std::size_t count, int sweeps, std::uint64_t seed,
                                                       const std::vector<double>& start, const std::vector<std::uint8_t>& held)
{
    std::vector<std::uint8_t> state(m.Units(), 0), clamped;
    // Without a start, visible and hidden units alike are drawn from the seed; with one, the
    // hidden units begin at 0.
    if (start.empty()) {
        hopfield::Generator generator(seed, 0x7374617274);  // "start"
        for (std::uint8_t& unit : state) unit = generator.Uniform() < 0.5 ? 1 : 0;
    } else {
        for (std::size_t i = 0; i < m.visible; ++i) state[i] = start[i] > 0 ? 1 : 0;
    }
    // Visible units come first in a state, so entries for them alone are copied to the front and
    // the rest stay 0. With nothing held, clamped stays empty.
    if (!held.empty()) {
        clamped.assign(m.Units(), 0);
        std::copy(held.begin(), held.end(), clamped.begin());
    }
    const std::vector<std::vector<std::uint8_t>> chain = hopfield::GibbsChain(m, state, static_cast<int>(count) * sweeps, seed, clamped);
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t k = 0; k < count; ++k) {
        // With 3 states of 10 sweeps each, the chain's entries 9, 19 and 29 are taken.
        const std::vector<std::uint8_t>& s = chain[(k + 1) * static_cast<std::size_t>(sweeps) - 1];
        out.emplace_back(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(m.visible));
    }
    return out;
}

Record BoltzmannRecord(const Command& command, const Trained& trained)
{
    const hopfield::Machine& m = trained.machine;
    const std::size_t n = m.Units();
    tasks::Reals weights;
    weights.values = m.weights;
    weights.rows = weights.columns = n;
    weights.matrix = true;
    tasks::Reals biases;
    biases.values = m.biases;
    biases.rows = n;
    biases.columns = 1;
    tasks::List curve;
    for (const std::optional<double>& value : trained.curve)
        curve.items.push_back({value ? tasks::Value(Number(*value)) : tasks::Value(Null{})});
    Record record{{"visible", static_cast<std::int64_t>(m.visible)},
            {"hidden", static_cast<std::int64_t>(m.hidden)},
            {"method", std::string(hopfield::Name(command.boltzmann.method))},
            {"connect", command.connect},
            {"epochs", static_cast<std::int64_t>(command.boltzmann.epochs)},
            {"rate", Number(command.boltzmann.rate)},
            {"names", trained.data->file.names},
            {"weights", std::move(weights)},
            {"biases", std::move(biases)},
            {"log_likelihood", std::move(curve)},
            {"optimum", Number(trained.optimum)},
            {"uniform", Number(trained.uniform)}};
    // The film of the learned machine: a Gibbs chain's visible states, one a sweep, from a state
    // drawn from the seed; only where asked for.
    if (command.samples > 0) {
        // One row a state, its values appended row after row in the order the matrix is read.
        tasks::Cells samples;
        samples.rows = command.samples;
        samples.columns = m.visible;
        samples.matrix = true;
        for (const std::vector<std::uint8_t>& state : SampleBoltzmann(m, command.samples, 1, command.settings.seed))
            for (std::uint8_t unit : state) samples.values.push_back(static_cast<std::int8_t>(unit));
        record.push_back({"samples", std::move(samples)});
    }
    return record;
}
