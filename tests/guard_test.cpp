// The guard of the engine's numbers: every rule under every update order, state kind, tie rule and
// temperature, with and without held notes, and rows of the map, the capacity experiment (each of
// its kernels), the phase diagram and the beta sweep, all from fixed seeds, each reduced to a
// digest of the bits it produced (end states, every energy's bits, counts, overlaps) and compared
// with tests/guard.txt, which was written by this same test. A change that moves a single bit of
// any of them, under any instruction set this processor has, fails here by the case's name.
//
// HOPFIELD_GUARD_WRITE=FILE writes the table afresh (for a change that means to move numbers, and
// says why in its commit).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/experiments.h"
#include "kernels/kernels.h"
#include "modern/modern.h"
#include "memory/memory.h"
#include "experiments/phase.h"
#include "random_patterns.h"

#ifndef GUARD_TABLE
#error "GUARD_TABLE names the recorded table"
#endif

namespace hopfield {
namespace {

// FNV-1a over whatever a case produces, value by value.
class Digest {
public:
    // Takes the eight bytes lowest first by shifting, so the digest doesn't depend on how the
    // machine stores integers: 0x0102 goes in as 02, 01 and six zero bytes. The product wraps
    // modulo 2^64, as unsigned arithmetic does. Each byte changes the state the next one meets, so
    // the order of the Add calls is part of every digest.
    void Add(std::uint64_t value)
    {
        for (int byte = 0; byte < 8; ++byte) {
            hash_ = (hash_ ^ (value & 0xFF)) * 1099511628211ull;
            value >>= 8;
        }
    }
    // Hashes the bits and not the value: 0.0 and -0.0 compare equal but give different digests,
    // and a change in the last place shows. An int argument would be ambiguous between this
    // overload and the integer one, which is why callers cast.
    void Add(double value) { Add(std::bit_cast<std::uint64_t>(value)); }
    void Add(std::span<const Cell> cells)
    {
        // The length goes in first so that neighbouring sequences can't run together: {1} then {1,
        // 1} differs from {1, 1} then {1}.
        Add(static_cast<std::uint64_t>(cells.size()));
        // Going through uint8_t makes a cell of -1 the value 255; widened directly, its sign would
        // fill all eight bytes.
        for (Cell c : cells) Add(static_cast<std::uint64_t>(static_cast<std::uint8_t>(c)));
    }
    void Add(std::span<const double> values)
    {
        Add(static_cast<std::uint64_t>(values.size()));
        for (double v : values) Add(v);
    }
    // Writes no leading zeros, so the text can be shorter than 16 digits. Digests are stored and
    // compared as this text, so a change of format here would fail every recorded row.
    std::string Hex() const
    {
        std::ostringstream out;
        out << std::hex << hash_;
        return out.str();
    }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

using Table = std::map<std::string, std::string>;

// A start: pattern 0 with every fifth cell flipped, in the memory's values.
State NoisyStart(const State& pattern, Values values)
{
    State start = pattern;
    // The flip has to come before InValues: negation turns -1 into 1 and back, but would leave a 0
    // of a binary state at 0. With 24 cells it flips five: 0, 5, 10, 15 and 20.
    for (std::size_t i = 0; i < start.size(); i += 5) start[i] = static_cast<Cell>(-start[i]);
    return InValues(start, values);
}

// Puts one memory through several routes to its numbers and folds them all into a single digest: a
// run watched step by step, the same run with its states kept, the energies of the stored
// patterns, and the net inputs. A mismatch therefore names the settings, not the route that moved.
void AddRecall(Table& table, const std::string& name, const std::vector<State>& patterns, const Settings& settings)
{
    const std::size_t n = patterns.front().size();
    const Memory memory(patterns, n, settings);
    Digest digest;
    Generator generator(settings.seed, 7);
    // The callback gets the energy that the run itself reports for each state, while the loop over
    // whole.states below calls Energy on the states. Both are digested, so a change to either
    // computation shows.
    const Run run = Recall(memory, NoisyStart(patterns.front(), settings.values), generator,
                           [&](std::span<const Cell> state, double energy) {
                               digest.Add(state);
                               digest.Add(energy);
                               digest.Add(Overlaps(memory, state));
                           });
    digest.Add(static_cast<std::uint64_t>(run.end));
    digest.Add(static_cast<std::uint64_t>(run.cycle));
    // The same run kept whole, its ends and energies from scratch.
    Generator again(settings.seed, 7);
    // Needs a generator newly made from the same two numbers, since the first has been drawn from
    // during the run above; reusing that one would give random updates and noisy runs different
    // draws.
    const Run whole = Recall(memory, NoisyStart(patterns.front(), settings.values), again);
    for (const State& state : whole.states) {
        digest.Add(state);
        digest.Add(Energy(memory, state));
    }
    // These conditions depend on the settings and the rule, so a given case adds the same kinds of
    // values each time it is measured.
    if (settings.temperature > 0.0) digest.Add(MeanOverlaps(memory, whole));
    if (memory.HasWeights()) digest.Add(memory.Weights());
    for (const State& pattern : patterns) digest.Add(Energy(memory, InValues(pattern, settings.values)));
    // Net inputs, where the rule has them on the scale of 1/N.
    Dynamics dynamics(memory);
    dynamics.Start(InValues(patterns.back(), settings.values));
    if (memory.HasWeights()) {
        for (std::size_t i = 0; i < n; ++i) digest.Add(dynamics.NetInput(i));
    }
    // Asked right after Start, with no step taken, so it tells whether the last stored pattern is
    // itself a fixed point.
    digest.Add(static_cast<std::uint64_t>(dynamics.IsFixedPoint()));
    // A repeated name would silently replace the earlier digest, so every caller must build a name
    // that no other case uses.
    table[name] = digest.Hex();
}

// Crosses every setting with every other: 2 kinds of values, 3 updates, 3 ties and 2 temperatures
// make 36 combinations for each rule and size, less those that CheckSettings turns down.
void AddRecalls(Table& table)
{
    const Update updates[] = {Update::sync, Update::async, Update::random};
    const Tie ties[] = {Tie::keep, Tie::on, Tie::off};
    struct Size {
        const char* name;
        std::size_t patterns, neurons;
    };
    // Small enough to check by eye, and past a kernel's block of 16 and its 32-row groups.
    const Size sizes[] = {{"p4n24", 4, 24}, {"p12n150", 12, 150}};
    // Every rule of the table: a new one adds its rows, which HOPFIELD_GUARD_WRITE records.
    for (const Size& size : sizes)
        for (const RuleEntry* entry : Rules())
            for (const Values values : {Values::bipolar, Values::binary})
                for (const Update update : updates)
                    for (const Tie tie : ties)
                        for (const double temperature : {0.0, 0.4}) {
                            const Rule rule = entry->rule;
                            Settings settings;
                            settings.rule = rule;
                            settings.values = values;
                            settings.update = update;
                            settings.tie = tie;
                            settings.temperature = temperature;
                            // A run at a temperature above zero may go on moving without settling,
                            // so it is held to 12 steps; at zero the limit is 60.
                            settings.max_steps = temperature > 0.0 ? 12 : 60;
                            settings.seed = 5;
                            // The covariance rule gets sparse patterns, a fifth of the cells on;
                            // the other rules get unbiased ones. The pattern seed is fixed, so
                            // cases of one size and activity differ only in their settings.
                            const double activity = rule == Rule::covariance ? 0.2 : 0.5;
                            const auto patterns = RandomPatterns(size.patterns, size.neurons, 11, size.neurons, activity);
                            // CheckSettings returns an empty string for settings it accepts.
                            // Refused combinations, such as covariance with bipolar states, get no
                            // row either when the table is written or when it is checked, so a
                            // change in what is refused changes the number of rows.
                            if (!CheckSettings(settings, patterns.size(), size.neurons).empty()) continue;
                            // Holds everything the loops vary, which keeps the names unique. It is
                            // also the key looked up in the recorded table, so rewording any part
                            // of it, or what a Name function returns, makes the old row
                            // unfindable.
                            const std::string name = std::string("recall ") + size.name + " " + Name(rule) + " " +
                                                     Name(values) + " " + Name(update) + " tie " + Name(tie) + " T " +
                                                     (temperature > 0.0 ? "0.4" : "0");
                            AddRecall(table, name, patterns, settings);
                        }
    // Held notes, and a covariance memory at a threshold of its own.
    for (const Update update : updates)
        for (const Values values : {Values::bipolar, Values::binary}) {
            // Settings not assigned here keep their defaults and don't appear in the name, so a
            // changed default would show up as a changed digest.
            Settings settings;
            settings.lambda = 1.5;
            settings.delay = 3;
            settings.update = update;
            settings.values = values;
            settings.max_steps = 40;
            AddRecall(table, std::string("held p5n60 ") + Name(update) + " " + Name(values), RandomPatterns(5, 60, 3, 1), settings);
        }
    Settings covariance;
    covariance.rule = Rule::covariance;
    covariance.values = Values::binary;
    covariance.activity = 0.1;
    // Well below the 1/2 - a = 0.4 that the rule would otherwise take at this activity.
    covariance.threshold = 0.05;
    AddRecall(table, "covariance a0.1 theta0.05", RandomPatterns(8, 120, 3, 2, 0.1), covariance);
    Settings dense;
    dense.rule = Rule::dense;
    dense.degree = 4;
    AddRecall(table, "dense degree 4 p30n40", RandomPatterns(30, 40, 3, 3), dense);
}

// Shared by the capacity rows of the memory and of the modern memory. The order of the list is
// part of the digest: moving or adding a field changes all of those rows.
void AddRow(Digest& digest, const CapacityRow& row)
{
    digest.Add(static_cast<std::uint64_t>(row.patterns));
    for (double value : {row.load, row.recalled, row.overlap, row.stable, row.errors, row.information, row.threshold})
        digest.Add(value);
}

void AddCapacity(Table& table)
{
    struct Case {
        const char* name;
        Rule rule;
        Update update;
        Values values;
        double activity;
        bool best;
        std::size_t neurons;
        // All counts of a case go into one digest, so a failure names the case but not the count.
        std::vector<std::size_t> counts;
    };
    // The counts are meant against the neurons: 5, 14 and 25 patterns on 100 neurons are loads of
    // 0.05, 0.14 and 0.25, on both sides of the 0.138 where a hebb memory of unbiased patterns
    // fails.
    const Case cases[] = {
        {"hebb sync", Rule::hebb, Update::sync, Values::bipolar, 0.5, false, 100, {5, 14, 25}},
        {"hebb async", Rule::hebb, Update::async, Values::bipolar, 0.5, false, 100, {5, 14, 25}},
        {"hebb random", Rule::hebb, Update::random, Values::bipolar, 0.5, false, 100, {5, 14}},
        {"hebb sync binary", Rule::hebb, Update::sync, Values::binary, 0.5, false, 64, {4, 9}},
        {"storkey async", Rule::storkey, Update::async, Values::bipolar, 0.5, false, 80, {8, 20}},
        {"pinv sync", Rule::pinv, Update::sync, Values::bipolar, 0.5, false, 60, {10, 40}},
        {"dense async", Rule::dense, Update::async, Values::bipolar, 0.5, false, 30, {20, 60}},
        {"exp async", Rule::exp, Update::async, Values::bipolar, 0.5, false, 20, {40}},
        {"sequence sync", Rule::sequence, Update::sync, Values::bipolar, 0.5, false, 100, {5, 20}},
        {"covariance async a0.1", Rule::covariance, Update::async, Values::binary, 0.1, false, 200, {10, 40}},
        {"covariance sync a0.1", Rule::covariance, Update::sync, Values::binary, 0.1, false, 120, {10}},
        {"covariance async a0.1 best", Rule::covariance, Update::async, Values::binary, 0.1, true, 120, {12}},
        {"hebb async a0.2", Rule::hebb, Update::async, Values::binary, 0.2, false, 80, {4}},
    };
    for (const Case& c : cases) {
        CapacityOptions options;
        options.neurons = c.neurons;
        options.trials = 3;
        options.noise = 0.1;
        options.activity = c.activity;
        options.best_threshold = c.best;
        Settings settings;
        settings.rule = c.rule;
        settings.update = c.update;
        settings.values = c.values;
        settings.seed = 9;
        Digest digest;
        for (std::size_t count : c.counts) {
            AddRow(digest, CapacityPoint(options, settings, count));
            // Where a row can be computed in parts, some of its trials are asked for separately
            // and digested too, which covers that second way in as well as the whole row.
            if (CapacityRowSplits(options, settings)) {
                const std::vector<CapacityTrial> trials = CapacityTrials(options, settings, count, 1, 2);
                for (const CapacityTrial& trial : trials) {
                    digest.Add(static_cast<std::uint64_t>(trial.recalled));
                    digest.Add(static_cast<std::uint64_t>(trial.stable));
                    digest.Add(trial.overlap);
                }
            }
        }
        table[std::string("capacity ") + c.name] = digest.Hex();
    }
    // hebb's sync trials with the weights as bytes, which large memories take.
    UseByteWeightsFrom(1);
    CapacityOptions options;
    options.neurons = 96;
    options.trials = 3;
    Settings settings;
    settings.update = Update::sync;
    Digest bytes;
    for (const std::size_t count : {std::size_t{6}, std::size_t{15}}) AddRow(bytes, CapacityPoint(options, settings, count));
    // The switch outlasts this function, and Measure runs once for each vector set. Raising the
    // size to 4097, above every memory here, keeps the hebb sync cases of the next round off the
    // byte weights.
    UseByteWeightsFrom(4097);
    table["capacity hebb sync byte weights"] = bytes.Hex();
    // The modern memory's rows.
    Digest modern;
    // Reuses the options above, so the three trials carry over. With 40 neurons, the counts of 10
    // and 80 are loads of 0.25 and 2.
    options.neurons = 40;
    for (const std::size_t count : {std::size_t{10}, std::size_t{80}}) AddRow(modern, ModernCapacityPoint(options, 0.5, 20, 9, count));
    table["capacity modern beta 0.5"] = modern.Hex();
}

void AddMap(Table& table)
{
    for (const Update update : {Update::sync, Update::async})
        for (const Rule rule : {Rule::hebb, Rule::storkey, Rule::pinv, Rule::dense, Rule::sequence}) {
            Settings settings;
            settings.rule = rule;
            settings.update = update;
            const auto patterns = RandomPatterns(3, 12, 17, 4);
            const Memory memory(patterns, 12, settings);
            Digest digest;
            // The ends are digested in the order MapStates returns them, so the same ends in
            // another order count as a change.
            for (const MapEnd& end : MapStates(memory)) {
                digest.Add(end.state);
                digest.Add(static_cast<std::uint64_t>(end.end));
                digest.Add(static_cast<std::uint64_t>(end.cycle));
                digest.Add(end.basin);
                digest.Add(end.example);
            }
            table[std::string("map n12 ") + Name(rule) + " " + Name(update)] = digest.Hex();
        }
}

void AddPhase(Table& table)
{
    for (const Rule rule : {Rule::hebb, Rule::storkey, Rule::pinv}) {
        PhaseOptions options;
        options.neurons = 100;
        options.loads = {0.02, 0.1};
        options.temperatures = {0.0, 0.3, 0.9};
        options.trials = 2;
        options.sweeps = 8;
        Settings settings;
        settings.rule = rule;
        settings.seed = 4;
        Digest digest;
        // PhaseRow takes the index of a load, not the load itself. Each row's points, over the
        // three temperatures, join one digest for the rule.
        for (std::size_t a = 0; a < options.loads.size(); ++a)
            for (const PhasePoint& point : PhaseRow(options, settings, a)) {
                digest.Add(static_cast<std::uint64_t>(point.patterns));
                for (double value : {point.load, point.temperature, point.overlap, point.spread, point.theory}) digest.Add(value);
            }
        table[std::string("phase ") + Name(rule)] = digest.Hex();
    }
}

void AddModern(Table& table)
{
    // Values of three kinds: cells, floats exactly, and doubles, which the kernels read apart.
    const std::size_t n = 70, p = 9;
    Generator generator(21, 0);
    Reals cells, floats, reals;
    for (std::size_t k = 0; k < n * p; ++k) {
        // One draw feeds all three tables, so they share their signs and differ in kind: u = 0.75
        // gives the cell 1, the float 0.5 and the real 0.500000000001.
        const double u = generator.Uniform();
        cells.push_back(u < 0.5 ? -1.0 : 1.0);
        // The round trip through float rounds the value to one that a float holds exactly.
        floats.push_back(static_cast<double>(static_cast<float>(u * 2.0 - 1.0)));
        // Floats near 0.5 lie about 6e-8 apart, so adding 1e-12 gives a double that no float can
        // hold.
        reals.push_back(u * 2.0 - 1.0 + 1e-12);
    }
    const std::pair<const char*, const Reals*> kinds[] = {{"cells", &cells}, {"floats", &floats}, {"reals", &reals}};
    for (const auto& [name, values] : kinds) {
        Reals start(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(n));
        // Negates and halves every third value, 24 of the 70. For the cells table this makes a
        // start that is no longer all -1 and 1, since a 1 becomes -0.5.
        for (std::size_t i = 0; i < n; i += 3) start[i] = -start[i] * 0.5;
        Digest digest;
        for (double beta : {0.05, 0.4, 3.0}) {
            const ModernMemory memory(*values, n, beta);
            const ModernRun run = RecallModern(memory, start, 30);
            // Reads attention by the index of the state, so a run must hold an attention entry for
            // each of its states.
            for (std::size_t k = 0; k < run.states.size(); ++k) {
                digest.Add(run.states[k]);
                digest.Add(run.attention[k]);
                digest.Add(ModernEnergy(memory, run.states[k]));
                digest.Add(ModernOverlaps(memory, run.states[k]));
            }
            digest.Add(static_cast<std::uint64_t>(run.end));
        }
        for (const BetaPoint& point : SweepBeta(*values, n, start, 0, BetaLadder(0.01, 20.0, 2.0), 30)) {
            digest.Add(point.beta);
            digest.Add(static_cast<std::uint64_t>(point.end));
            digest.Add(static_cast<std::uint64_t>(point.steps));
            digest.Add(static_cast<std::uint64_t>(point.reading.holds));
            for (std::size_t mu : point.reading.patterns) digest.Add(static_cast<std::uint64_t>(mu));
            digest.Add(point.largest);
            digest.Add(point.distance);
        }
        table[std::string("modern ") + name] = digest.Hex();
    }
}

// Used both to write the table and to check it, so the two can't disagree about which cases exist.
// The cases make their own generators or pass fixed seeds, so their order here doesn't matter.
Table Measure()
{
    Table table;
    AddRecalls(table);
    AddCapacity(table);
    AddMap(table);
    AddPhase(table);
    AddModern(table);
    return table;
}

// Returns an empty table when the file can't be opened, since the first getline then fails; the
// test checks for that.
Table Recorded()
{
    Table table;
    std::ifstream in(GUARD_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the last tab, as the digest is the final field and holds none; the spaces in a
        // case's name stay part of the key.
        const std::size_t tab = line.rfind('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        table[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return table;
}

TEST(Guard, EveryNumberAsRecordedUnderEveryInstructionSet)
{
    // Writing measures once, under the vector set in use at the time, and the skip then ends the
    // test without comparing. A later run without the variable holds every available set to that
    // one table.
    if (const char* path = std::getenv("HOPFIELD_GUARD_WRITE")) {
        std::ofstream out(path);
        out << "# case\tdigest: written by guard_test.cpp (HOPFIELD_GUARD_WRITE)\n";
        for (const auto& [name, digest] : Measure()) out << name << '\t' << digest << '\n';
        GTEST_SKIP() << "wrote " << path;
    }
    const Table recorded = Recorded();
    // Stops here with the path when the table is missing or cut short, before the long measuring
    // starts.
    ASSERT_GT(recorded.size(), 100u) << "no table at " << GUARD_TABLE;
    const Vectors was = VectorsInUse();
    for (const Vectors vectors : VectorsAvailable()) {
        // Must come before Measure, which takes no argument for the vector set and runs under
        // whichever one is selected.
        UseVectors(vectors);
        const Table measured = Measure();
        // Catches cases that have no recorded row yet; the loop below walks the recorded names
        // only and would pass over them.
        EXPECT_EQ(measured.size(), recorded.size());
        for (const auto& [name, digest] : recorded) {
            const auto found = measured.find(name);
            ASSERT_NE(found, measured.end()) << name;
            // An expectation and not an assertion, so one run lists every case that moved, under
            // each vector set.
            EXPECT_EQ(found->second, digest) << name << " under vector set " << static_cast<int>(vectors);
        }
    }
    UseVectors(was);
}

}  // namespace
}  // namespace hopfield
