/*
 * Turns a command into a learned memory and the results of running it: recalls one at a time or
 * many in parallel, sweeps over beta, maps of every state, weights and measures. Recalls, sweeps,
 * maps and weights go through Learn first, which reuses the memory handed in or builds one after
 * CheckMemory has priced it; Measure works on a memory already learned. The learned patterns and
 * memory are shared as const, so a run's updates and held cells are set through WithDynamics on a
 * memory of the run's own. Starts come next, then the run, then the result. A failed check fills
 * failure; a requested stop gives the same empty result but leaves failure unwritten, so callers
 * must tell the two apart.
 */
#include "tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include "base/parallel.h"
#include "internal.h"
#include "numbers.h"
#include "platform.h"
#include "rules/covariance.h"
#include "rules/given.h"

namespace {

// Why the command's settings cannot run on these patterns (exit status 2), or they are too many
// for this machine's memory (exit status 3); true where they can.
bool CheckMemory(const Command& command, const Loaded& loaded, Failure& failure)
{
    const std::size_t n = loaded.file.rows * loaded.file.columns;
    // An empty string means no fault. The settings are judged before the patterns and the size, so
    // a command that cannot run is refused as a usage error first.
    const std::string fault = hopfield::CheckSettings(command.settings, loaded.file.patterns.size(), n);
    if (!fault.empty()) {
        failure = {kStatusUsage, fault};
        return false;
    }
    // The covariance rule divides by a (1 - a): patterns all on, or all off, have no covariance,
    // and their activity is refused as a given one of 1 is.
    if (!command.modern && command.settings.rule == hopfield::Rule::covariance && command.settings.activity == 0.0) {
        // Only an activity of 0 in the settings brings the patterns' own mean into play. The test
        // is written as a negation so that a mean that is not a number is refused along with 0 and
        // 1. The fault lies in the patterns rather than the options, hence the input status.
        const double activity = hopfield::MeanActivity(loaded.file.patterns, n);
        if (!(activity > 0.0 && activity < 1.0)) {
            failure = {kStatusInput, std::string("the covariance rule needs patterns with cells on and cells off: every cell of these patterns is ") +
                                         (activity > 0.0 ? "on" : "off")};
            return false;
        }
    }
    // The estimate is compared before anything large is allocated. It depends on the task and
    // temperature as well as on the rule and size, so a memory that was accepted for one command
    // is priced again for the next.
    const double bytes = BytesNeeded(command, loaded);
    if (bytes > MemoryLimit()) {
        failure = TooLarge("a " + std::string(command.modern ? "modern" : hopfield::Name(command.settings.rule)) + " memory of " +
                               numbers::Counted(n, "neuron") + " needs ",
                           bytes);
        return false;
    }
    return true;
}

// Whether loaded was learned by the command's rule (and degree, and held notes), so that it runs as it is.
bool LearnedAs(const Command& command, const Loaded& loaded)
{
    // Beta is deliberately not compared: ModernAtBeta makes another memory when it differs. A beta
    // sweep builds its own memories, so for it patterns with no memory at all count as ready, as
    // long as no classical memory is attached.
    if (command.modern) return loaded.modern.has_value() || (command.task == Task::beta && !loaded.memory);
    if (!loaded.memory) return false;
    // Settings that the rule does not use are ignored: the degree counts for the dense rule alone,
    // and the delay only when lambda is not 0. With lambda 0 in both, delays of 3 and 5 still
    // share one memory. A new setting that changes what is learned must be compared here, or a
    // stale memory would be reused.
    const hopfield::Settings& learned = loaded.memory->Settings();
    return learned.rule == command.settings.rule &&
           (learned.rule != hopfield::Rule::dense || learned.degree == command.settings.degree) &&
           learned.lambda == command.settings.lambda && (learned.lambda == 0.0 || learned.delay == command.settings.delay);
}

}  // namespace

// The text in what must end with a space, since the number follows directly. Bytes are divided by
// 1024 x 1024 and rounded to the nearest: 3,200,000,000 bytes are 3051.76 MiB and read as 3052
// MiB.
Failure TooLarge(const std::string& what, double bytes)
{
    return {kStatusTooLarge, what + std::to_string(std::llround(bytes / 1048576.0)) + " MiB, more than this machine can give"};
}

// A beta of 0 or less stands for "not given" and takes the default for this number of neurons.
// Learning, pricing a match and running must all ask here, so that they agree on the same value.
double BetaOf(const Command& command, std::size_t neurons)
{
    return command.beta > 0.0 ? command.beta : hopfield::DefaultBeta(neurons);
}

// The patterns are laid end to end in stored order, so with n cells each, cell i of pattern k is
// at k * n + i. The result is a second full set of doubles beside loaded.values.
hopfield::Reals Joined(const Loaded& loaded)
{
    hopfield::Reals all;
    for (const hopfield::Reals& pattern : loaded.values) all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

// Gives back the very pointer it was given when the rule matches, so nothing is copied or learned
// again. Otherwise it learns from a copy of the given patterns, leaving the shared original
// untouched, or from the files when nothing was given.
Learned Learn(const Command& command, const Learned& given, const ProgressReport& progress, Failure& failure)
{
    if (given && LearnedAs(command, *given)) return CheckMemory(command, *given, failure) ? given : nullptr;
    std::optional<Loaded> loaded = given ? std::optional<Loaded>(*given) : ReadPatternFiles(command, failure);
    if (!loaded) return nullptr;
    // Both memories are dropped because LearnPatterns sets at most one of them, and neither for a
    // beta sweep. One left over from the copied original would pass for the result of this
    // command.
    loaded->memory.reset();
    loaded->modern.reset();
    return LearnPatterns(command, std::move(*loaded), progress, failure);
}

// Takes loaded by value and moves it into the shared result, so a caller that moves its patterns
// in avoids a copy. Either the modern or the classical memory is set, except for a modern beta
// sweep, which gets the patterns alone.
Learned LearnPatterns(const Command& command, Loaded loaded, const ProgressReport& progress, Failure& failure)
{
    if (!CheckMemory(command, loaded, failure)) return nullptr;
    const std::size_t p = loaded.file.patterns.size(), n = loaded.file.rows * loaded.file.columns;
    if (command.modern) {
        // The sweep makes a memory of its own at each beta.
        if (command.task != Task::beta) loaded.modern.emplace(Joined(loaded), n, BetaOf(command, n));
        return std::make_shared<const Loaded>(std::move(loaded));
    }
    // The storkey rule learns pattern by pattern, O(N^2) each: tens of seconds for 20,000 neurons.
    const std::string of = " of " + numbers::Counted(p, "pattern") + " (" + hopfield::Name(command.settings.rule) + " rule, " +
                           numbers::Counted(n, "neuron") + ")";
    // The rule reports how many patterns it has learned so far through the callback, which
    // captures locals by reference and so must not outlive this call.
    loaded.memory.emplace(loaded.file.patterns, n, command.settings,
                          [&](std::size_t learned) { progress(learned, p, "learning: " + std::to_string(learned) + of); });
    // Ends the progress line: the full count with an empty text. Only the storkey rule gets this
    // closing report.
    if (command.settings.rule == hopfield::Rule::storkey) progress(p, p, {});
    // Tested after the learning, so a stop requested while it ran returns null instead of handing
    // the memory on.
    if (hopfield::StopRequested()) return nullptr;
    return std::make_shared<const Loaded>(std::move(loaded));
}

// Attaches weights supplied by the caller instead of learning them; the patterns stay beside them
// for names and overlaps. The weights are checked against n before they are moved into the rule,
// and a fault in them is an input error.
Learned GivenWeights(const Command& command, Loaded loaded, std::vector<double> weights, Failure& failure)
{
    if (!CheckMemory(command, loaded, failure)) return nullptr;
    const std::size_t n = loaded.file.rows * loaded.file.columns;
    if (const std::string fault = hopfield::CheckGivenWeights(weights, n); !fault.empty()) {
        failure = {kStatusInput, fault};
        return nullptr;
    }
    loaded.memory.emplace(loaded.file.patterns, n, command.settings, hopfield::GivenRule(std::move(weights), n));
    return std::make_shared<const Loaded>(std::move(loaded));
}

// One generator, seeded once, serves the whole run: Start draws the flips and redrawn cells from
// it, and the updates go on from where it stopped. Drawing in another order, or seeding again
// between the two, would change the result for a given seed.
std::optional<Recalled> Recall(const Command& command, Learned given, const ProgressReport& progress, Failure& failure,
                               const KeepFor& keep)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    hopfield::Generator generator(command.settings.seed);
    std::string said;
    const auto start = Start(command, *learned, generator, said, failure);
    if (!start) return std::nullopt;
    // An empty vector means that no cell is held, while an empty optional means that the clamp was
    // refused. The words are added to those of the start, so this has to follow Start.
    const auto clamped = Clamped(command, *learned, said, failure);
    if (!clamped) return std::nullopt;
    hopfield::Settings settings = command.settings;
    settings.clamped = *clamped;
    hopfield::Memory memory = learned->memory->WithDynamics(settings);
    // When given, keep is called once before the run, with the finished description of the start,
    // and what it returns is passed to the run. An empty keep takes the call without it.
    hopfield::Run run = keep ? hopfield::Recall(memory, *start, generator, keep(memory, *learned, said)) : hopfield::Recall(memory, *start, generator);
    if (hopfield::StopRequested()) return std::nullopt;
    return Recalled{std::move(learned), std::move(memory), std::move(run), std::move(said)};
}

// Prices the record of a noisy run, the start included: for each state one byte a cell, plus a
// double for each overlap and one for the energy. With 1000 steps, 100 neurons and 3 patterns that
// is 1001 * (100 + 32) = 132,132 bytes. Modern runs and runs at temperature 0 pass without a
// check.
bool CheckRecallRecord(const Command& command, const Loaded& learned, Failure& failure)
{
    if (command.modern || command.settings.temperature <= 0.0) return true;
    const std::size_t n = learned.file.rows * learned.file.columns, p = learned.file.patterns.size();
    const double states = command.settings.max_steps + 1.0;
    const double bytes = states * (static_cast<double>(n) + 8.0 * (static_cast<double>(p) + 1.0));
    if (bytes <= MemoryLimit()) return true;
    failure = {kStatusTooLarge, "a noisy run of " + numbers::Counted(static_cast<std::size_t>(command.settings.max_steps), "step") +
                                    " of " + numbers::Counted(n, "neuron") + " holds " + std::to_string(std::llround(bytes / 1048576.0)) +
                                    " MiB of states, energies and overlaps, more than this machine can give"};
    return false;
}

namespace {

// Each of many runs' starts, made once and checked before any run, so that a bad one is said at
// once (the first in order where many are): run k's command has its own named start, its own
// values, or (trials) its own seed, seed + k; make(own, k, fault) makes its start into begins[k].
template <typename Make>
bool MakeStarts(const Command& command, const std::vector<std::string>& named, std::span<const double> starts, std::size_t n,
                std::size_t count, const Make& make, Failure& failure)
{
    // One slot for each run, so parallel calls never write to the same element, and the fault
    // reported is the lowest numbered one whichever thread finishes first.
    std::vector<std::optional<Failure>> faults(count);
    hopfield::ParallelFor(count, [&](std::size_t k) {
        Command own = command;
        if (!named.empty()) own.start = named[k];
        // Run k owns the block of n values from k * n up to (k + 1) * n: with n = 4, run 2 takes
        // values 8 to 11. The caller must therefore have counted the runs as starts.size() / n.
        if (!starts.empty()) own.start_values.assign(starts.begin() + static_cast<std::ptrdiff_t>(k * n), starts.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
        if (named.empty() && starts.empty()) own.settings.seed = command.settings.seed + k;
        Failure fault;
        if (!make(own, k, fault)) faults[k] = std::move(fault);
    });
    // Comes before the faults are read, so that a stop is not reported as a bad start.
    if (hopfield::StopRequested()) return false;
    for (std::size_t k = 0; k < count; ++k)
        if (faults[k]) {
            failure = std::move(*faults[k]);
            // The index is added only where there are several starts; a lone one keeps its plain
            // message.
            if (count > 1) failure.message = "start " + std::to_string(k) + ": " + failure.message;
            return false;
        }
    return true;
}

// The prepared memory where its beta is the run's; else the same patterns at the run's beta.
std::shared_ptr<const hopfield::ModernMemory> ModernAtBeta(const Command& command, const Learned& learned)
{
    const std::size_t n = learned->file.rows * learned->file.columns;
    // The returned pointer aims at the memory inside learned but shares ownership of the whole
    // Loaded, so the patterns live as long as it does and nothing is copied. Exact comparison is
    // enough here: a beta that differs in the last bit merely costs a rebuild.
    if (learned->modern && learned->modern->Beta() == BetaOf(command, n))
        return std::shared_ptr<const hopfield::ModernMemory>(learned, &*learned->modern);
    return std::make_shared<const hopfield::ModernMemory>(Joined(*learned), n, BetaOf(command, n));
}

}  // namespace

// No generator is passed along, unlike in Recall: ModernStart seeds its own, and the updates draw
// nothing from it.
std::optional<ModernRecalled> RecallModern(const Command& command, Learned given, const ProgressReport& progress,
                                           Failure& failure)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    std::string said;
    const auto start = ModernStart(command, *learned, said, failure);
    if (!start) return std::nullopt;
    std::shared_ptr<const hopfield::ModernMemory> memory = ModernAtBeta(command, learned);
    hopfield::ModernRun run = hopfield::RecallModern(*memory, *start, command.settings.max_steps);
    if (hopfield::StopRequested()) return std::nullopt;
    return ModernRecalled{std::move(learned), std::move(memory), std::move(run), std::move(said)};
}

std::optional<ModernRecalledMany> RecallModernMany(const Command& command, Learned given, const std::vector<std::string>& named,
                                                   std::span<const double> starts, std::size_t trials,
                                                   const ProgressReport& progress, Failure& failure)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    const std::size_t n = learned->file.rows * learned->file.columns;
    // Names win over values, and values over trials. Starts are read in blocks of n, so 12 values
    // for 4 neurons make 3 runs.
    const std::size_t count = !named.empty() ? named.size() : !starts.empty() ? starts.size() / n : trials;
    std::vector<hopfield::Reals> begins(count);
    // Runs in parallel, and writes only to begins[k] and its own fault. The words about each start
    // are dropped, as the result has no place for them.
    const auto make = [&](const Command& own, std::size_t k, Failure& fault) {
        std::string said;
        auto start = ModernStart(own, *learned, said, fault);
        if (start) begins[k] = std::move(*start);
        return start.has_value();
    };
    if (!MakeStarts(command, named, starts, n, count, make, failure)) return std::nullopt;
    ModernRecalledMany many{learned, ModernAtBeta(command, learned), std::vector<ModernEnded>(count)};
    // Runs finish in any order on several threads, so the count is atomic, and progress must bear
    // being called from those threads.
    std::atomic<std::size_t> done{0};
    hopfield::ParallelFor(count, [&](std::size_t k) {
        hopfield::ModernRun run = hopfield::RecallModern(*many.memory, begins[k], command.settings.max_steps);
        // Only the last state and attention are kept; the rest of the trajectory is freed with
        // run, which keeps many runs affordable. States include the start, so the steps are one
        // fewer: a run with a single state took 0 steps.
        many.runs[k] = {std::move(run.states.back()), std::move(run.attention.back()), run.end, run.states.size() - 1};
        progress(++done, count, {});
    });
    if (hopfield::StopRequested()) return std::nullopt;
    return many;
}

std::optional<Swept> SweepBeta(const Command& command, Learned given, const ProgressReport& progress, Failure& failure)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    std::string said;
    const auto start = ModernStart(command, *learned, said, failure);
    if (!start) return std::nullopt;
    const hopfield::PatternFile& file = learned->file;
    const auto named = std::find(file.names.begin(), file.names.end(), command.start);
    // With patterns A, B and C, a start named B gives 1, and a start from a file gives 3, one past
    // the last index. Users of target must test for that before indexing.
    const std::size_t target = static_cast<std::size_t>(named - file.names.begin());  // P when not named
    // Betas listed one by one take precedence; the ladder from beta to beta_to by beta_factor is
    // built only when the list is empty.
    const hopfield::Reals betas =
        command.betas.empty() ? hopfield::BetaLadder(command.beta, command.beta_to, command.beta_factor) : command.betas;
    std::vector<hopfield::BetaPoint> points =
        hopfield::SweepBeta(Joined(*learned), file.rows * file.columns, *start, target, betas, command.settings.max_steps);
    if (hopfield::StopRequested()) return std::nullopt;
    return Swept{std::move(learned), std::move(said), target, std::move(points)};
}

std::optional<Mapped> Map(const Command& command, Learned given, const ProgressReport& progress, Failure& failure)
{
    // A map needs one fixed successor for each state, which random updates do not have.
    if (command.settings.update == hopfield::Update::random) {
        failure = {kStatusUsage, "map runs deterministic updates only: --update sync or async, not random"};
        return std::nullopt;
    }
    // The size is checked before anything is learned.
    if (!given) {
        // The patterns are read here without learning and passed on as given, so Learn finds no
        // memory in them, learns from them and does not read the files again.
        auto read = ReadPatternFiles(command, failure);
        if (!read) return std::nullopt;
        given = std::make_shared<const Loaded>(std::move(*read));
    }
    const std::size_t n = given->file.rows * given->file.columns;
    // Each further neuron doubles the work: 10 neurons have 1,024 states and 20 have 1,048,576.
    if (n > hopfield::kMapMaxNeurons) {
        failure = {kStatusInput, "map runs from all 2^N states of at most " + std::to_string(hopfield::kMapMaxNeurons) +
                                     " neurons; this memory has " + std::to_string(n)};
        return std::nullopt;
    }
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    // A reused memory may have been learned under other update settings, which LearnedAs does not
    // compare, so this command's are applied before mapping.
    hopfield::Memory memory = learned->memory->WithDynamics(command.settings);
    std::vector<hopfield::MapEnd> ends = hopfield::MapStates(memory);
    if (hopfield::StopRequested()) return std::nullopt;
    return Mapped{std::move(learned), std::move(memory), std::move(ends)};
}

Learned Weights(const Command& command, Learned given, const ProgressReport& progress, Failure& failure)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return nullptr;
    // A rule without a matrix is still accepted when the command asks for pattern overlaps, which
    // do not need W.
    if (!learned->memory->HasWeights() && !command.pattern_overlaps) {
        failure = {kStatusUsage, std::string("the ") + hopfield::Name(command.settings.rule) +
                                     " rule has no weight matrix: it works on the patterns themselves"};
        return nullptr;
    }
    return learned;
}

double BytesNeeded(const Command& command, const Loaded& loaded)
{
    const std::size_t n = loaded.file.rows * loaded.file.columns, p = loaded.file.patterns.size();
    // The sizes become doubles before they are multiplied, so a huge n * n gives a large estimate
    // rather than wrapping round to a small one. At 1000 neurons and 10 patterns the patterns as
    // read come to 9 * 1000 * 10 = 90,000 bytes.
    const double nn = static_cast<double>(n), pp = static_cast<double>(p);
    // The patterns as read: each value as a sign and as a double.
    double bytes = kProgramBytes + 9.0 * nn * pp;
    // The sweep's memories are made from the patterns joined into one array of doubles.
    if (command.modern) return bytes + hopfield::ModernBytesNeeded(p, n) + (command.task == Task::beta ? 8.0 * nn * pp : 0.0);
    bytes += hopfield::BytesNeeded(command.settings, p, n);
    switch (command.task) {
    case Task::weights:
        // W as doubles, and for pinv X G and X as doubles on their way to it.
        bytes += 8.0 * nn * nn;
        // For 1000 neurons and 100 patterns, pinv adds 8,000,000 + 1,600,000 bytes to the
        // 8,000,000 of W itself, 17,600,000 for the task.
        if (command.settings.rule == hopfield::Rule::pinv) bytes += 8.0 * nn * nn + 16.0 * nn * pp;
        break;
    case Task::recall:
        // A noisy run's overlaps and energies, step after step, for the report's means and its end.
        if (command.settings.temperature > 0.0) bytes += (command.settings.max_steps + 1.0) * 8.0 * (pp + 1.0);
        break;
    default: break;
    }
    return bytes;
}


// The classical counterpart of RecallModernMany, with held cells and a generator for each run
// besides.
std::optional<RecalledMany> RecallMany(const Command& command, Learned given, const std::vector<std::string>& named,
                                       std::span<const double> starts, std::size_t trials,
                                       const ProgressReport& progress, Failure& failure)
{
    Learned learned = Learn(command, given, progress, failure);
    if (!learned) return std::nullopt;
    const std::size_t n = learned->memory->Neurons();
    const std::size_t count = !named.empty() ? named.size() : !starts.empty() ? starts.size() / n : trials;
    // Each run's start with the generator that drew its flipped cells, which its run goes on
    // drawing from.
    std::vector<hopfield::State> begins(count);
    std::vector<hopfield::Generator> generators;
    generators.reserve(count);
    // These seeds must match those MakeStarts puts into each run's command, since the words about
    // flips quote that seed. Trials use seed + k: from seed 7, the third trial draws from 9. Named
    // or given starts all use the plain seed, as a single recall would.
    for (std::size_t k = 0; k < count; ++k)
        generators.emplace_back(named.empty() && starts.empty() ? command.settings.seed + k : command.settings.seed);
    const auto make = [&](const Command& own, std::size_t k, Failure& fault) {
        std::string said;
        auto start = Start(own, *learned, generators[k], said, fault);
        if (start) begins[k] = std::move(*start);
        return start.has_value();
    };
    if (!MakeStarts(command, named, starts, n, count, make, failure)) return std::nullopt;
    std::string said;
    // The held cells depend only on the command and the patterns, so they are worked out once and
    // shared by the runs. The words are not kept.
    const auto clamped = Clamped(command, *learned, said, failure);
    if (!clamped) return std::nullopt;
    hopfield::Settings settings = command.settings;
    settings.clamped = *clamped;
    RecalledMany many{learned, learned->memory->WithDynamics(settings), std::vector<Ended>(count)};
    std::atomic<std::size_t> done{0};
    hopfield::ParallelFor(count, [&](std::size_t k) {
        // The memory is shared by the threads, but each run draws from its own generator, so the
        // results do not depend on how the runs are scheduled.
        hopfield::Run run = hopfield::Recall(many.memory, begins[k], generators[k]);
        Ended& ended = many.runs[k];
        // Moving the last state out leaves the length of run.states unchanged, so the step count
        // read afterwards still holds. The overlaps and match start empty and are filled from
        // ended.state, since the state now lives there.
        ended = {std::move(run.states.back()), run.end, run.cycle, run.states.size() - 1, {}, {}};
        ended.overlaps = hopfield::Overlaps(many.memory, ended.state);
        ended.match = hopfield::FindPattern(many.memory, ended.state);
        progress(++done, count, {});
    });
    if (hopfield::StopRequested()) return std::nullopt;
    return many;
}

// The caller must pass a memory of the kind command.modern names, as the one it selects is read
// directly. Values are checked first, then their number.
std::optional<Measures> Measure(const Command& command, const Learned& learned, const hopfield::Reals& state, Failure& failure)
{
    const std::size_t n = learned->file.rows * learned->file.columns;
    std::string fault = CheckValues(state, "the state");
    if (fault.empty() && state.size() != n)
        fault = "the state has " + numbers::Counted(state.size(), "value") + ", but the memory has " + numbers::Counted(n, "neuron");
    if (!fault.empty()) {
        failure = {kStatusInput, fault};
        return std::nullopt;
    }
    if (command.modern) {
        const hopfield::ModernMemory& memory = *learned->modern;
        // A modern memory is measured on the real values as given, without rounding them to on and
        // off.
        return Measures{hopfield::ModernEnergy(memory, state), hopfield::ModernOverlaps(memory, state)};
    }
    const hopfield::Memory& memory = *learned->memory;
    hopfield::State cells(n);
    // Anything above 0 is on and the rest, 0 included, is off: 0.2 becomes 1, while 0 and -0.7
    // become -1. InValues then puts the cells in the values the memory itself was set up with,
    // which may differ from the command's.
    for (std::size_t i = 0; i < n; ++i) cells[i] = state[i] > 0.0 ? 1 : -1;
    cells = hopfield::InValues(cells, memory.Settings().values);
    return Measures{hopfield::Energy(memory, cells), hopfield::Overlaps(memory, cells)};
}
