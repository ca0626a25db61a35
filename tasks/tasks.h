// What hopfield does, below its two faces: the command (programs/hopfield/, which prints) and the
// Python module (python/, which hands numpy arrays over). Read pattern files or take patterns as
// values, learn them once, run a task on the learned memory; each task's outcome is data, which
// records.h makes the task's record and the command's reports print.
//
// Every function that can fail returns nothing and says why in a Failure: the exit status of
// command.h and one line. A task asked to stop (parallel.h's StopScope) returns nothing with
// no failure said.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/cells.h"
#include "command.h"
#include "experiments/experiments.h"
#include "modern/modern.h"
#include "memory/memory.h"
#include "experiments/phase.h"

// Why a task gave no outcome: the exit status (command.h) and the one line that says why.
struct Failure {
    int status = 0;
    std::string message;
};

// Patterns as read or given, and the memory learned from them.
struct Loaded {
    hopfield::PatternFile file;              // names, size, and each pattern's signs (0 counts as off)
    std::vector<hopfield::Reals> values;     // each pattern's values as read: images keep their grays
    std::optional<hopfield::Memory> memory;  // the discrete rules' memory, once learned
    std::optional<hopfield::ModernMemory> modern;  // the modern memory's prepared patterns, once learned
};
// Learned patterns, shared by the tasks that run on them and what they give back.
using Learned = std::shared_ptr<const Loaded>;

// Told before each part of a long task: how many parts are done, of how many, and a line that says
// so; once more at the end with an empty line.
using ProgressReport = std::function<void(std::size_t done, std::size_t total, const std::string& line)>;

// The patterns of one file, or of standard input for "-".
std::optional<Loaded> ReadPatternFile(const std::string& path, Failure& failure);
// The bytes of every --patterns file, in the order given, read and not yet parsed.
std::optional<std::vector<std::string>> ReadBytesOfFiles(const Command& command, Failure& failure);
// The patterns of every --patterns file, in the order given; all of one size. read: their bytes,
// where ReadBytesOfFiles has read them already.
std::optional<Loaded> ReadPatternFiles(const Command& command, Failure& failure, const std::vector<std::string>* read = nullptr);
// The patterns named by order, in that order, the others left out (a sequence's cycle, --order):
// false, with the failure, for a name that is no pattern's or a name given twice.
bool InOrder(const std::vector<std::string>& order, Loaded& loaded, Failure& failure);
// Patterns given as values: values.size() / (rows * columns) patterns of values in [-1, 1], one
// after another, each named by names (one name each, every name its own and not empty).
std::optional<Loaded> GivenPatterns(std::span<const double> values, std::vector<std::string> names,
                                    std::size_t rows, std::size_t columns, Failure& failure);

// Bytes the command's task holds at the most, from the program itself to its last step: on the
// patterns loaded (as read, learned, run on), or for capacity and phase on patterns of their own.
// A task that needs more than MemoryLimit() is refused before it is tried, exit status 3.
double BytesNeeded(const Command& command, const Loaded& loaded);
double BytesNeeded(const Command& command);

// The patterns learned as the command says (its rule and degree; for the modern rule, its beta),
// once: every task given them runs on them as they are where its rule is theirs. A rule that
// learns pattern by pattern (storkey) tells progress as it goes.
Learned LearnPatterns(const Command& command, Loaded loaded, const ProgressReport& progress, Failure& failure);
// A memory of the weights given (N x N, row-major; command.settings.rule given), its states
// measured against the loaded patterns.
Learned GivenWeights(const Command& command, Loaded loaded, std::vector<double> weights, Failure& failure);

// Each task runs on learned patterns where it is given them, else on the command's files, read and
// learned for it. Its outcome holds what the reports say: the learned patterns, the memory as run,
// what the start was ("the stored pattern A with 3 cells flipped (seed 1)") and what came of it.
struct Recalled {
    Learned learned;
    hopfield::Memory memory;  // the learned memory with the command's dynamics
    hopfield::Run run;
    std::string said;
};
struct ModernRecalled {
    Learned learned;
    std::shared_ptr<const hopfield::ModernMemory> memory;  // at the run's beta
    hopfield::ModernRun run;
    std::string said;
};
struct Mapped {
    Learned learned;
    hopfield::Memory memory;
    std::vector<hopfield::MapEnd> ends;
};
struct Swept {
    Learned learned;
    std::string said;
    std::size_t target = 0;  // the start's own pattern, or the number of patterns where it is none
    std::vector<hopfield::BetaPoint> points;
};
struct Measured {
    double beta = 0.0;  // the modern memory's, as run
    std::vector<hopfield::CapacityRow> rows;
};

// Where a run's states go as the run makes them, in place of its Run (network.h's Recall): made
// once the memory they are states of, its patterns and the words that say the start are known.
using KeepFor = std::function<hopfield::Keep(const hopfield::Memory& memory, const Loaded& learned, const std::string& said)>;
std::optional<Recalled> Recall(const Command& command, Learned given, const ProgressReport& progress, Failure& failure,
                               const KeepFor& keep = {});
// Whether a noisy run's record held whole (every state, energy and overlap, as RecallRecorder
// keeps them) fits this machine's memory: it takes every step it may. The command, which writes
// each state as it comes, needs no such room; a deterministic run ends long before its limit.
bool CheckRecallRecord(const Command& command, const Loaded& learned, Failure& failure);
std::optional<ModernRecalled> RecallModern(const Command& command, Learned given, const ProgressReport& progress,
                                           Failure& failure);
std::optional<Mapped> Map(const Command& command, Learned given, const ProgressReport& progress, Failure& failure);
std::optional<Swept> SweepBeta(const Command& command, Learned given, const ProgressReport& progress, Failure& failure);
// A Boltzmann machine trained on the visible patterns of the command's files (on cells 1): the
// machine, its log-likelihood after each epoch (none where it cannot be summed), and what the
// curve is read against: the optimum, -ln of the distinct patterns' count where they are equally
// likely, and the uniform model's -V ln 2.
struct Trained {
    Learned data;  // the patterns of the last training
    hopfield::Machine machine;
    std::vector<std::optional<double>> curve;  // every epoch trained, the first first
    std::size_t distinct = 0;
    double optimum = 0.0, uniform = 0.0;
};
// each, where given, hears every epoch as it ends: its number (from 1) and its log-likelihood.
using EpochDone = std::function<void(std::size_t epoch, std::optional<double> log_likelihood)>;
std::optional<Trained> TrainBoltzmann(const Command& command, const ProgressReport& progress, Failure& failure, const EpochDone& each = {});
// The same on patterns given (the Python module's).
std::optional<Trained> TrainBoltzmann(const Command& command, Loaded loaded, const ProgressReport& progress, Failure& failure);
// Its two steps: the machine the command plans over this many visible units, its first weights
// drawn; and its training on the patterns (of those visible units) for the command's epochs more,
// the curve growing and the epochs numbered on (false where cut short by a stop, or the patterns
// do not fit the machine).
std::optional<Trained> PlanBoltzmann(const Command& command, std::size_t visible, Failure& failure);
bool FitBoltzmann(const Command& command, Trained& trained, Loaded loaded, const ProgressReport& progress, Failure& failure,
                  const EpochDone& each = {});
// count states of the visible units (0/1) of the machine's Gibbs chain at T = 1, sweeps apart, from
// start (V values, on above 0; drawn from the seed where empty), the visible units held (1) held.
std::vector<std::vector<std::uint8_t>> SampleBoltzmann(const hopfield::Machine& machine, std::size_t count, int sweeps, std::uint64_t seed,
                                                       const std::vector<double>& start = {}, const std::vector<std::uint8_t>& held = {});
// The visible patterns of a Boltzmann machine's training, 0/1 (on cells 1).
std::vector<std::vector<std::uint8_t>> VisiblePatterns(const Loaded& loaded);
// The learned memory whose weights the command asks for; nothing for a rule that has none.
Learned Weights(const Command& command, Learned given, const ProgressReport& progress, Failure& failure);
// The capacity experiment and the phase diagram, told progress count by count and load by load.
std::optional<Measured> Capacity(const Command& command, const ProgressReport& progress, Failure& failure);
std::optional<std::vector<hopfield::PhasePoint>> Phase(const Command& command, const ProgressReport& progress,
                                                       Failure& failure);
// Their parts, for a caller that runs the rows elsewhere (the module's Dask tasks): the checks
// made before anything is drawn (with this machine's memory, or without where it runs nothing),
// the counts in order, the modern memory's beta, one count's row (or one load's points) as
// Capacity makes it, and the bytes a row holds at the most (with the cores this thread may use:
// OneCoreScope).
bool CheckCapacity(const Command& command, Failure& failure, bool memory = true);
std::vector<std::size_t> CapacityCounts(const Command& command);
double CapacityBeta(const Command& command);
hopfield::CapacityRow CapacityRow(const Command& command, double beta, std::size_t count);
double CapacityRowBytes(const Command& command, std::size_t count);
bool CheckPhase(const Command& command, Failure& failure, bool memory = true);
double PhaseRowBytes(const Command& command, std::size_t a);
// Whether a row's trials can run apart (in parts added up by CapacityRowOf), and trials first ..
// first + trials - 1 of a row, each as CapacityRow runs it.
bool CapacityRowSplits(const Command& command);
std::vector<hopfield::CapacityTrial> CapacityTrials(const Command& command, double beta, std::size_t count, std::size_t first,
                                                    std::size_t trials);
// A row's work, or a load's points', roughly: the multiply-adds of one pass of every run over the
// weights (or the patterns, for the modern memory), what sizes the tasks that share it.
double CapacityRowWork(const Command& command, std::size_t count);
double PhaseRowWork(const Command& command, std::size_t a);

// Runs from many starts on every core, each run the same bits as Recall's from that start alone:
// starts as values (K x N, start after start), or where none are given command's own start, once
// for each of trials seeds from the command's seed up. What each run ends in: its end state, how
// it ended, after how many steps, and the end judged (its overlaps, the pattern it is) on the
// core that ran it.
struct Ended {
    hopfield::State state;
    hopfield::End end = hopfield::End::step_limit;
    std::size_t cycle = 0, steps = 0;
    std::vector<double> overlaps;
    std::optional<hopfield::Match> match;
};
struct RecalledMany {
    Learned learned;
    hopfield::Memory memory;
    std::vector<Ended> runs;
};
std::optional<RecalledMany> RecallMany(const Command& command, Learned given, const std::vector<std::string>& named,
                                       std::span<const double> starts, std::size_t trials,
                                       const ProgressReport& progress, Failure& failure);
// The same for the modern memory: a batch of queries, each run as RecallModern runs it alone; each
// run's end state and the attention there.
struct ModernEnded {
    hopfield::Reals state, attention;
    hopfield::End end = hopfield::End::step_limit;
    std::size_t steps = 0;
};
struct ModernRecalledMany {
    Learned learned;
    std::shared_ptr<const hopfield::ModernMemory> memory;  // at the runs' beta
    std::vector<ModernEnded> runs;
};
std::optional<ModernRecalledMany> RecallModernMany(const Command& command, Learned given, const std::vector<std::string>& named,
                                                   std::span<const double> starts, std::size_t trials,
                                                   const ProgressReport& progress, Failure& failure);

// A state given as values (each above 0 on, else off; the modern memory's as they are): its energy
// and its overlap with every pattern, as a run's record gives them for its states.
struct Measures {
    double energy = 0.0;
    std::vector<double> overlaps;
};
std::optional<Measures> Measure(const Command& command, const Learned& learned, const hopfield::Reals& state, Failure& failure);

// A state's values with the command's --flip cells flipped, as a start's are: each changes sign.
bool FlipValues(const Command& command, std::vector<double>& values, Failure& failure);
