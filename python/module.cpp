// hopfield for Python: bindings over the tasks of tasks.h, numpy arrays in and out. A Memory learns
// its patterns once and runs every call on them; each keyword is set by the option's own rule
// (command.h) from its Python value; each result is the task's record (records.h) handed over as a
// dict whose arrays are the record's own, of one dtype per field. No text passes between the two.
// What goes wrong is one exception: TypeError for a value of the wrong type, ValueError for a
// wrong value (the command's message, options spelled as keywords), MemoryError for a memory too
// large for this machine, IndexError for a pattern's index out of range.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "calls.h"
#include "cluster.h"
#include "command.h"
#include "docstrings.h"
#include "numbers.h"
#include "experiments/experiments.h"
#include "keywords.h"
#include "records.h"
#include "tasks.h"
#include "values.h"

namespace py = pybind11;
using namespace bindings;

namespace {

// ---- Patterns -----------------------------------------------------------------------------------

struct Patterns {
    std::vector<std::string> names;
    py::array_t<double> array;  // P x N
    std::size_t rows = 1, columns = 0;

    py::tuple Shape() const { return py::make_tuple(rows, columns); }
};

py::array_t<double> ReadOnly(py::array_t<double> array)
{
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

Patterns ToPatterns(const Loaded& loaded)
{
    const std::size_t p = loaded.values.size(), n = loaded.file.rows * loaded.file.columns;
    py::array_t<double> array({static_cast<py::ssize_t>(p), static_cast<py::ssize_t>(n)});
    double* at = array.mutable_data();
    for (const hopfield::Reals& pattern : loaded.values) at = std::copy(pattern.begin(), pattern.end(), at);
    return {loaded.file.names, ReadOnly(array), loaded.file.rows, loaded.file.columns};
}

Patterns Load(const py::args& paths)
{
    if (paths.empty()) Raise(PyExc_TypeError, "load takes a file's path");
    Command command;
    for (const py::handle& path : paths) {
        if (!py::isinstance<py::str>(path) && !py::isinstance(path, py::module_::import("os").attr("PathLike")))
            WrongType("load", "a file's path", path);
        command.patterns.push_back(py::str(path).cast<std::string>());
    }
    Failure failure;
    const std::optional<Loaded> loaded = ReadPatternFiles(command, failure);
    if (!loaded) Raise(failure);
    return ToPatterns(*loaded);
}

std::vector<std::string> NamesOf(const py::handle& given)
{
    if (py::isinstance<py::str>(given) || !py::isinstance<py::iterable>(given)) WrongType("names", "a list of names, one a pattern", given);
    std::vector<std::string> names;
    for (const py::handle& name : given) {
        if (!py::isinstance<py::str>(name)) WrongType("names", "names (str)", name);
        names.push_back(name.cast<std::string>());
    }
    return names;
}

// (rows, columns) as given: two whole numbers of at least 1.
std::pair<std::size_t, std::size_t> ShapeOf(const py::handle& given)
{
    if (!py::isinstance<py::tuple>(given) && !py::isinstance<py::list>(given)) WrongType("shape", "(rows, columns)", given);
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(given);
    if (pair.size() != 2 || !IsWhole(pair[0]) || !IsWhole(pair[1])) WrongType("shape", "(rows, columns), two whole numbers", given);
    const py::int_ rows = Index(pair[0]);
    const py::int_ columns = Index(pair[1]);
    const py::int_ one(1), most(1 << 30);
    if (rows < one || columns < one || rows > most || columns > most)
        Raise(PyExc_ValueError, "shape: " + Repr(given) + " is not (rows, columns) of 1 to 1073741824 each");
    return {rows.cast<std::size_t>(), columns.cast<std::size_t>()};
}

// The name of pattern mu of an array: p0, p1, ...
std::string DefaultName(std::uint64_t mu)
{
    std::string name = "p";
    return name += std::to_string(mu);
}

// Patterns from an array (P x N, or P x rows x columns) with names and a shape where given.
Loaded GivenLoaded(const py::handle& patterns, const py::handle& names, const py::handle& shape)
{
    std::vector<std::string> named;
    std::optional<std::pair<std::size_t, std::size_t>> grid;
    if (!shape.is_none()) grid = ShapeOf(shape);
    Doubles array;
    if (py::isinstance<Patterns>(patterns)) {
        const Patterns& read = patterns.cast<const Patterns&>();
        array = Doubles::ensure(read.array);
        named = read.names;
        if (!grid) grid = {read.rows, read.columns};
    } else {
        array = Numbers(patterns, "patterns");
        if (array.ndim() == 3) {
            const std::pair<std::size_t, std::size_t> own{static_cast<std::size_t>(array.shape(1)), static_cast<std::size_t>(array.shape(2))};
            if (grid && *grid != own)
                Raise(PyExc_ValueError, "shape: " + Repr(shape) + " is not the patterns' own, (" + std::to_string(own.first) + ", " +
                                            std::to_string(own.second) + ")");
            grid = own;
        } else if (array.ndim() != 2) {
            Raise(PyExc_ValueError, "patterns: a P x N array is needed (one pattern a row), or P x rows x columns; not shape " + ShapeText(array));
        }
        for (py::ssize_t mu = 0; mu < array.shape(0); ++mu) named.push_back(DefaultName(static_cast<std::uint64_t>(mu)));
    }
    const std::size_t n = array.ndim() == 3 ? static_cast<std::size_t>(array.shape(1) * array.shape(2))
                                            : static_cast<std::size_t>(array.shape(1));
    if (!grid) grid = {1, n};
    if (grid->first * grid->second != n)
        Raise(PyExc_ValueError, "shape: " + std::to_string(grid->first) + " x " + std::to_string(grid->second) + " is not the " +
                                    std::to_string(n) + " values of each pattern");
    if (!names.is_none()) named = NamesOf(names);
    Failure failure;
    auto loaded = GivenPatterns(std::span<const double>(array.data(), static_cast<std::size_t>(array.size())), std::move(named), grid->first, grid->second, failure);
    if (!loaded) Raise(failure);
    return std::move(*loaded);
}

Patterns MakePatterns(const py::handle& names, const py::handle& array, const py::handle& shape)
{
    return ToPatterns(GivenLoaded(array, names, shape));
}

py::array Grid(const py::array& values, std::size_t rows, std::size_t columns)
{
    return values.attr("reshape")(py::make_tuple(rows, columns));
}

// ---- Memory -------------------------------------------------------------------------------------

// What each call takes, as the command's options.
const std::vector<std::string> kDynamics = {"update", "tie", "states", "max-steps", "seed", "temperature", "beta"};

class Memory {
public:
    Memory(const py::handle& patterns, const py::handle& rule, const py::handle& names, const py::handle& shape,
           const py::handle& degree, const py::handle& beta, const py::handle& sequence, const py::handle& delay,
           const py::handle& order, const py::handle& activity, const py::handle& threshold)
    {
        Loaded loaded = GivenLoaded(patterns, names, shape);
        py::kwargs keywords;
        keywords["rule"] = rule;
        keywords["degree"] = degree;
        keywords["beta"] = beta;
        keywords["sequence"] = sequence;
        keywords["delay"] = delay;
        keywords["activity"] = activity;
        keywords["threshold"] = threshold;
        // The cycle's names as the command takes them, A,C,B, from a list of them too.
        keywords["order"] = py::isinstance<py::list>(order) || py::isinstance<py::tuple>(order) ? py::str(",").attr("join")(order) : order;
        std::vector<std::string> given;
        SetKeywords(base_, keywords, {"rule", "degree", "beta", "sequence", "delay", "order", "activity", "threshold"}, "Memory", given);
        CheckKeywords(base_, given);
        Failure failure;
        if (!base_.order.empty() && !InOrder(base_.order, loaded, failure)) Raise(failure);
        beta_given_ = !beta.is_none();
        Bar bar(true, "learning", "pattern", 1.0);
        learned_ = Interruptible([&](const ProgressReport& progress) { return LearnPatterns(base_, std::move(loaded), progress, failure); },
                                 bar);
        if (!learned_) Raise(failure);
    }

    py::object Recall(const py::handle& start, const py::kwargs& keywords) const
    {
        Command command = Call(Task::recall, keywords, {"flip", "hide"}, "recall");
        SetStart(command, start);
        Failure failure;
        if (command.modern) {
            auto recalled = Interruptible([&](const ProgressReport& p) { return RecallModern(command, learned_, p, failure); });
            if (!recalled) Raise(failure);
            return Result(ModernRecallRecord(*recalled));
        }
        if (!CheckRecallRecord(command, *learned_, failure)) Raise(failure);
        // A run's steps, each at most every neuron's net input from every pattern (or weight).
        const double steps = (command.settings.max_steps + 1.0) * static_cast<double>(Neurons()) *
                             static_cast<double>(std::max(Neurons(), Names().size()));
        auto record = Quick([&](const ProgressReport& p) -> std::optional<tasks::Record> {
            RecallRecorder recorder;
            const auto recalled = ::Recall(command, learned_, p, failure, recorder.Keep());
            if (!recalled) return std::nullopt;
            return recorder.Record(*recalled);
        }, steps);
        if (!record) Raise(failure);
        return Result(std::move(*record));
    }

    py::object RecallMany(const py::handle& starts, const py::handle& trials, const py::kwargs& keywords) const
    {
        Command command = Call(Task::recall, keywords, {"flip", "hide"}, "recall_many");
        if (command.modern) Raise(PyExc_ValueError, "recall_many runs the discrete rules; recall runs the modern memory one start at a time");
        std::vector<std::string> named;
        std::span<const double> values;  // K x N, numpy's own buffer (array, below, keeps it)
        Doubles array;
        std::size_t count = 0;
        if (!trials.is_none()) {
            if (!IsWhole(trials)) WrongType("trials", "a whole number", trials);
            count = Index(trials) > py::int_(10000000) || Index(trials) < py::int_(1) ? 0 : Index(trials).cast<std::size_t>();
            if (count < 1 || count > 10000000) Raise(PyExc_ValueError, "trials: " + Repr(trials) + " is not a whole number from 1 to 10000000");
            SetStart(command, starts);
        } else if (IsWhole(starts) || py::isinstance<py::str>(starts)) {
            Raise(PyExc_TypeError, "recall_many takes many starts (K x N values, or names and indices), or one start with trials=K");
        } else if (py::isinstance<py::list>(starts) || py::isinstance<py::tuple>(starts)) {
            bool all_named = py::len(starts) > 0;
            for (const py::handle& start : starts) all_named = all_named && (py::isinstance<py::str>(start) || IsWhole(start));
            if (all_named)
                for (const py::handle& start : starts) named.push_back(NameOf(start));
        }
        if (named.empty() && trials.is_none()) {
            array = Numbers(starts, "starts");
            const std::size_t n = Neurons();
            if (array.ndim() != 2 || static_cast<std::size_t>(array.shape(1)) != n || array.shape(0) == 0)
                Raise(PyExc_ValueError, "starts: an array of shape " + ShapeText(array) + " is not K x " + std::to_string(n) + " starts");
            values = std::span<const double>(array.data(), static_cast<std::size_t>(array.size()));
        }
        Failure failure;
        auto many = Interruptible([&](const ProgressReport& p) {
            return ::RecallMany(command, learned_, named, values, count, p, failure);
        });
        if (!many) Raise(failure);
        return Result(ManyRecord(*many));
    }

    py::object Map(const py::kwargs& keywords) const
    {
        Command command = Call(Task::map, keywords, {}, "map");
        Failure failure;
        auto mapped = Interruptible([&](const ProgressReport& p) { return ::Map(command, learned_, p, failure); });
        if (!mapped) Raise(failure);
        return Result(MapRecord(*mapped), "ends");
    }

    py::object BetaSweep(const py::handle& start, const py::handle& beta, const py::kwargs& keywords) const
    {
        Command command;
        command.task = Task::beta;
        command.modern = true;
        std::vector<std::string> given;
        SetKeywords(command, keywords, {"flip", "hide", "max-steps", "seed"}, "beta_sweep", given);
        std::vector<std::string> shown;
        std::string fault;
        if (py::isinstance<py::str>(beta)) fault = SetOptionText(command, "beta", beta.cast<std::string>());
        else if (!py::isinstance<py::iterable>(beta)) WrongType("beta", "\"FROM:TO[:FACTOR]\" or a list of numbers", beta);
        else {
            const std::vector<double> betas = Listed<double>(beta, "beta", shown);
            fault = SetBetas(command, betas, shown);
        }
        if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
        SetStart(command, start);
        Failure failure;
        auto swept = Interruptible([&](const ProgressReport& p) { return SweepBeta(command, learned_, p, failure); });
        if (!swept) Raise(failure);
        return Result(BetaRecord(*swept), "rows");
    }

    py::object Weights() const
    {
        if (weights_.is_none()) {
            Command command = base_;
            command.task = Task::weights;
            CheckKeywords(command, {});
            Failure failure;
            const Learned learned = ::Weights(command, learned_, [](std::size_t, std::size_t, const std::string&) {}, failure);
            if (!learned) Raise(failure);
            // Written straight into numpy's own array: numpy's allocator maps large arrays in
            // huge pages, where a first touch of 4 KiB pages costs more than the products.
            const std::size_t n = Neurons();
            py::array_t<double> weights({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
            const std::span<double> into(weights.mutable_data(), n * n);
            Quick([&](const ProgressReport&) { learned->memory->Weights(into); return true; }, 0.0);
            weights.attr("setflags")(py::arg("write") = false);
            weights_ = weights;
        }
        return weights_;
    }

    double Energy(const py::handle& state) const { return Measured(state).energy; }
    py::array Overlaps(const py::handle& state) const { return py::cast(Measured(state).overlaps).cast<py::array_t<double>>(); }

    py::array Image(const py::handle& state) const
    {
        return Grid(py::array_t<double>(py::cast(StateValues(state, "state", Rows(), Columns()))), Rows(), Columns());
    }

    Patterns Stored() const { return ToPatterns(*learned_); }
    const std::vector<std::string>& Names() const { return learned_->file.names; }
    py::tuple Shape() const { return py::make_tuple(Rows(), Columns()); }
    std::string Rule() const { return base_.modern ? "modern" : hopfield::Name(base_.settings.rule); }
    int Degree() const { return base_.settings.degree; }
    std::optional<double> Sequence() const { return base_.settings.sequence > 0.0 ? std::optional<double>(base_.settings.sequence) : std::nullopt; }
    std::optional<int> Delay() const { return base_.settings.sequence > 0.0 ? std::optional<int>(base_.settings.delay) : std::nullopt; }
    // The covariance rule's a and theta as given (None where the memory took its own), and as used.
    std::optional<double> ActivityGiven() const { return base_.settings.activity > 0.0 ? std::optional<double>(base_.settings.activity) : std::nullopt; }
    std::optional<double> ThresholdGiven() const { return base_.settings.threshold; }
    std::optional<double> ActivityUsed() const { return Covariance() ? std::optional<double>(learned_->memory->Activity()) : std::nullopt; }
    std::optional<double> ThresholdUsed() const { return Covariance() ? std::optional<double>(learned_->memory->Threshold()) : std::nullopt; }
    std::optional<double> BetaValue() const { return beta_given_ ? std::optional<double>(base_.beta) : std::nullopt; }
    // The patterns' own activity: each one's fraction of cells on, and all of them together.
    py::array Activities() const
    {
        return ReadOnly(py::array_t<double>(py::cast(hopfield::Activities(learned_->file.patterns, Neurons()))));
    }
    double MeanActivity() const { return hopfield::MeanActivity(learned_->file.patterns, Neurons()); }

    // What a pickle keeps: the patterns, their names and shape, the rule, its degree and beta, the
    // held notes' lambda and delay, and the covariance rule's activity and threshold as given.
    py::tuple State() const
    {
        const py::object degree = base_.settings.rule == hopfield::Rule::dense && !base_.modern ? py::object(py::int_(Degree())) : py::object(py::none());
        return py::make_tuple(Stored().array, Names(), Shape(), Rule(), degree, BetaValue(), Sequence(), Delay(), ActivityGiven(),
                              ThresholdGiven());
    }

private:
    bool Covariance() const { return !base_.modern && base_.settings.rule == hopfield::Rule::covariance && learned_ && learned_->memory; }
    std::size_t Rows() const { return learned_->file.rows; }
    std::size_t Columns() const { return learned_->file.columns; }
    std::size_t Neurons() const { return Rows() * Columns(); }

    // The memory's command for a call, with its keywords set.
    Command Call(Task task, const py::kwargs& keywords, std::vector<std::string> allowed, const char* call) const
    {
        Command command = base_;
        command.task = task;
        allowed.insert(allowed.end(), kDynamics.begin(), kDynamics.end());
        if (task == Task::map) allowed.erase(std::remove(allowed.begin(), allowed.end(), "temperature"), allowed.end());
        std::vector<std::string> given;
        if (beta_given_) given.push_back("beta");
        SetKeywords(command, keywords, allowed, call, given);
        CheckKeywords(command, given);
        return command;
    }

    // A stored pattern's name from a name or an index.
    std::string NameOf(const py::handle& start) const
    {
        if (py::isinstance<py::str>(start)) return start.cast<std::string>();
        const std::vector<std::string>& names = Names();
        const auto count = static_cast<long long>(names.size());
        const py::int_ index = Index(start);
        if (index < py::int_(-count) || index >= py::int_(count))
            Raise(PyExc_IndexError, "start " + Repr(start) + ": the memory has " + std::to_string(count) + " patterns");
        long long k = index.cast<long long>();
        return names[static_cast<std::size_t>(k < 0 ? k + count : k)];
    }

    // The start: a stored pattern's name (or a mixture, A+B+C, or a file), its index, or values.
    void SetStart(Command& command, const py::handle& start) const
    {
        if (start.is_none() || py::isinstance<py::bool_>(start))
            WrongType("start", "a stored pattern's name or index, or a state's values", start);
        if (py::isinstance<py::str>(start) || IsWhole(start)) {
            command.start = NameOf(start);
            return;
        }
        command.start_values = StateValues(start, "start", Rows(), Columns());
    }

    Measures Measured(const py::handle& state) const
    {
        const std::vector<double> values = StateValues(state, "state", Rows(), Columns());
        Failure failure;
        const auto measures = Measure(base_, learned_, values, failure);
        if (!measures) Raise(failure);
        return *measures;
    }

    Command base_;
    bool beta_given_ = false;
    Learned learned_;
    mutable py::object weights_ = py::none();
};

Memory MemoryFromState(const py::tuple& state)
{
    // Fewer items: pickled before held notes (six) or the covariance rule (eight), which it has none of.
    if (state.size() != 6 && state.size() != 8 && state.size() != 10) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Memory");
    const py::object none = py::none();
    const auto item = [&](std::size_t k) { return k < state.size() ? py::object(state[k]) : none; };
    return Memory(state[0], state[3], state[1], state[2], state[4], state[5], item(6), item(7), none, item(8), item(9));
}

// ---- The experiments ----------------------------------------------------------------------------

const std::vector<std::string> kExperiment = {"trials", "noise", "rule", "degree", "beta", "update", "tie", "states", "max-steps", "seed"};

// The capacity call's command, from its arguments as given (on this machine, or again on a worker).
Command CapacityCommand(const py::handle& neurons, const py::handle& count, const py::dict& keywords)
{
    Command command;
    command.task = Task::capacity;
    py::kwargs all;
    for (const auto& [key, value] : keywords) all[key] = value;
    all["neurons"] = neurons;
    std::vector<std::string> allowed = kExperiment, given;
    allowed.push_back("neurons");
    allowed.push_back("activity");
    allowed.push_back("threshold");
    SetKeywords(command, all, allowed, "capacity", given);
    std::vector<std::string> shown;
    std::string fault;
    if (py::isinstance<py::str>(count)) fault = SetOptionText(command, "count", count.cast<std::string>());
    else if (!py::isinstance<py::iterable>(count)) WrongType("count", "\"FROM:TO[:STEP]\" or a list of pattern counts", count);
    else {
        const std::vector<std::uint64_t> counts = Listed<std::uint64_t>(count, "count", shown);
        fault = SetCounts(command, counts, shown);
    }
    if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
    CheckKeywords(command, given);
    return command;
}

// A capacity row as a tuple of plain numbers, and back: what a task hands back to the caller.
py::tuple RowTuple(const hopfield::CapacityRow& row)
{
    return py::make_tuple(row.patterns, row.load, row.recalled, row.overlap, row.stable, row.errors, row.information, row.threshold);
}
hopfield::CapacityRow RowOf(const py::handle& tuple)
{
    const py::tuple t = py::reinterpret_borrow<py::tuple>(tuple);
    return {.patterns = t[0].cast<std::size_t>(), .load = t[1].cast<double>(), .recalled = t[2].cast<double>(),
            .overlap = t[3].cast<double>(), .stable = t[4].cast<double>(), .errors = t[5].cast<double>(),
            .information = t[6].cast<double>(), .threshold = t[7].cast<double>()};
}
// A capacity trial's counts, and a phase point, the same way.
py::tuple TrialTuple(const hopfield::CapacityTrial& trial) { return py::make_tuple(trial.recalled, trial.stable, trial.overlap); }
hopfield::CapacityTrial TrialOf(const py::handle& tuple)
{
    const py::tuple t = py::reinterpret_borrow<py::tuple>(tuple);
    return {.recalled = t[0].cast<std::size_t>(), .stable = t[1].cast<std::size_t>(), .overlap = t[2].cast<double>()};
}
py::tuple PointTuple(const hopfield::PhasePoint& p) { return py::make_tuple(p.load, p.patterns, p.temperature, p.overlap, p.spread, p.theory); }
hopfield::PhasePoint PointOf(const py::handle& tuple)
{
    const py::tuple t = py::reinterpret_borrow<py::tuple>(tuple);
    return {.load = t[0].cast<double>(), .patterns = t[1].cast<std::size_t>(), .temperature = t[2].cast<double>(),
            .overlap = t[3].cast<double>(), .spread = t[4].cast<double>(), .theory = t[5].cast<double>()};
}

// A worker's task: its parts of the call's rows, without Python's lock, on every core where the
// worker runs one task at a time, else on one (WorkerRunsOneTask). A whole row comes back as a
// RowTuple, a part of one as its trials' counts, (recalled, stable, overlap) each.
py::list CapacityTask(const py::handle& neurons, const py::handle& count, const py::dict& keywords, const py::list& parts)
{
    const Command command = CapacityCommand(neurons, count, keywords);
    const std::vector<std::size_t> counts = CapacityCounts(command);
    const double beta = CapacityBeta(command);
    const bool alone = WorkerRunsOneTask();
    py::list out;
    for (py::handle given : parts) {
        const auto [row, first, trials] = given.cast<std::tuple<std::size_t, std::size_t, std::size_t>>();
        hopfield::CapacityRow whole;
        std::vector<hopfield::CapacityTrial> some;
        {
            py::gil_scoped_release unlocked;
            std::optional<hopfield::OneCoreScope> one;
            if (!alone) one.emplace();
            if (trials == 0) whole = CapacityRow(command, beta, counts.at(row));
            else some = CapacityTrials(command, beta, counts.at(row), first, trials);
        }
        if (trials == 0) {
            out.append(RowTuple(whole));
            continue;
        }
        py::list counted;
        for (const hopfield::CapacityTrial& trial : some) counted.append(TrialTuple(trial));
        out.append(counted);
    }
    return out;
}

py::list PhaseTask(const py::handle& neurons, const py::handle& load, const py::handle& temperature, const py::dict& keywords,
                   const py::list& rows);

// A worker's task by its name: "capacity" (CapacityTask's arguments) or "phase" (PhaseTask's).
struct ClusterWork {
    std::string task;
    py::object Run(const py::args& a) const
    {
        if (task == "capacity") return CapacityTask(a[0], a[1], a[2].cast<py::dict>(), a[3].cast<py::list>());
        return PhaseTask(a[0], a[1], a[2], a[3].cast<py::dict>(), a[4].cast<py::list>());
    }
};

// How a message names a part of a capacity call: "the row of 800 patterns", or "the row of 800
// patterns (trials 4 to 7)".
std::string Named(const Part& part, std::size_t count)
{
    std::string name = "the row of " + std::to_string(count) + " patterns";
    if (part.trials > 0) name += " (trials " + std::to_string(part.first) + " to " + std::to_string(part.first + part.trials - 1) + ")";
    return name;
}

py::object CapacityCall(const py::handle& neurons, const py::handle& count, bool progress, const py::object& client,
                        const py::kwargs& keywords)
{
    const Command command = CapacityCommand(neurons, count, keywords);
    Failure failure;
    if (!client.is_none()) {
        // The rows on the cluster's workers, checked here as they would be: rows shared among tasks
        // of about TaskWork each, each task sized for a worker that runs it on one core.
        if (!CheckCapacity(command, failure, false)) Raise(failure);
        const std::vector<std::size_t> counts = CapacityCounts(command);
        const std::size_t trials = command.capacity.trials;
        std::vector<double> works;
        for (std::size_t each : counts) works.push_back(CapacityRowWork(command, each));
        const std::vector<std::vector<Part>> plan =
            TaskParts(works, trials, CapacityRowSplits(command), std::min(trials, hopfield::Cores()), TaskWork(), ClusterThreads(client));
        std::vector<ClusterTask> tasks;
        for (const std::vector<Part>& parts : plan) {
            // A task holds what its largest part holds: its parts run one after another.
            ClusterTask task{py::make_tuple(neurons, count, keywords, py::list()), {}, 0.0, {}};
            for (const Part& part : parts) {
                Command some = command;
                if (part.trials > 0) some.capacity.trials = part.trials;
                const TaskBytes bytes = SizedForWorkers([&] { return CapacityRowBytes(some, counts[part.row]); });
                if (bytes.shared >= task.bytes.shared) task.what = Named(part, counts[part.row]);
                task.bytes = {std::max(task.bytes.alone, bytes.alone), std::max(task.bytes.shared, bytes.shared)};
                task.work += works[part.row] * (part.trials > 0 ? static_cast<double>(part.trials) / static_cast<double>(trials) : 1.0);
                task.arguments[3].cast<py::list>().append(py::make_tuple(part.row, part.first, part.trials));
            }
            tasks.push_back(std::move(task));
        }
        Bar bar(progress, "capacity", "task", 0.0);
        const py::list done = RunOnCluster(client, py::cast(ClusterWork{"capacity"}), tasks, bar);
        // The rows in order: a whole row as it came, a row in parts from its trials in trial order.
        std::vector<std::optional<hopfield::CapacityRow>> rows(counts.size());
        std::vector<std::vector<hopfield::CapacityTrial>> parted(counts.size(), std::vector<hopfield::CapacityTrial>(trials));
        for (std::size_t k = 0; k < plan.size(); ++k)
            for (std::size_t j = 0; j < plan[k].size(); ++j) {
                const Part& part = plan[k][j];
                const py::handle result = done[k].cast<py::list>()[j];
                if (part.trials == 0) {
                    rows[part.row] = RowOf(result);
                    continue;
                }
                std::size_t t = part.first;
                for (py::handle counted : result.cast<py::list>()) parted[part.row][t++] = TrialOf(counted);
            }
        Measured measured;
        measured.beta = CapacityBeta(command);
        for (std::size_t row = 0; row < counts.size(); ++row)
            measured.rows.push_back(rows[row] ? *rows[row] : hopfield::CapacityRowOf(command.capacity, counts[row], parted[row]));
        return Result(CapacityRecord(command, measured), "rows");
    }
    Bar bar(progress, "capacity", "count", 0.0);
    auto measured = Interruptible([&](const ProgressReport& p) { return ::Capacity(command, p, failure); }, bar);
    if (!measured) Raise(failure);
    return Result(CapacityRecord(command, *measured), "rows");
}

// A grid axis of the phase diagram: the command's text, one number, or a list of them.
std::string SetAxis(Command& command, const char* option, const py::handle& given, std::vector<double>& values)
{
    std::vector<std::string> shown;
    if (py::isinstance<py::str>(given)) {
        const std::string fault = SetOptionText(command, option, given.cast<std::string>());
        values = std::string(option) == "load" ? command.phase.loads : command.phase.temperatures;
        return fault;
    }
    if (IsReal(given)) {
        shown.push_back(Repr(given));
        values = {given.cast<double>()};
    } else if (py::isinstance<py::iterable>(given)) {
        values = Listed<double>(given, option, shown);
    } else {
        WrongType(option, "\"FROM:TO[:STEP]\", a number or a list of numbers", given);
    }
    return std::string(option) == "load" ? SetLoads(command, values, shown) : SetTemperatures(command, values, shown);
}

// The phase call's command, and its axes as given.
Command PhaseCommand(const py::handle& neurons, const py::handle& load, const py::handle& temperature, const py::dict& keywords,
                     std::vector<double>& loads, std::vector<double>& temperatures)
{
    Command command;
    command.task = Task::phase;
    py::kwargs all;
    for (const auto& [key, value] : keywords) all[key] = value;
    all["neurons"] = neurons;
    std::vector<std::string> given;
    SetKeywords(command, all, {"neurons", "trials", "sweeps", "rule", "seed"}, "phase", given);
    for (const std::string& fault : {SetAxis(command, "load", load, loads), SetAxis(command, "temperature", temperature, temperatures)})
        if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
    CheckKeywords(command, given);
    return command;
}

// A worker's task: the points of the call's loads given (numbers in its grid), each load's as a
// list of tuples of plain numbers.
py::list PhaseTask(const py::handle& neurons, const py::handle& load, const py::handle& temperature, const py::dict& keywords,
                   const py::list& rows)
{
    std::vector<double> loads, temperatures;
    const Command command = PhaseCommand(neurons, load, temperature, keywords, loads, temperatures);
    const bool alone = WorkerRunsOneTask();
    py::list out;
    for (py::handle row : rows) {
        std::vector<hopfield::PhasePoint> points;
        {
            py::gil_scoped_release unlocked;
            std::optional<hopfield::OneCoreScope> one;
            if (!alone) one.emplace();
            points = hopfield::PhaseRow(command.phase, command.settings, row.cast<std::size_t>());
        }
        py::list tuples;
        for (const hopfield::PhasePoint& p : points) tuples.append(PointTuple(p));
        out.append(tuples);
    }
    return out;
}

py::object PhaseCall(const py::handle& neurons, const py::handle& load, const py::handle& temperature, bool progress,
                     const py::object& client, const py::kwargs& keywords)
{
    std::vector<double> loads, temperatures;
    const Command command = PhaseCommand(neurons, load, temperature, keywords, loads, temperatures);
    Bar bar(progress, "phase", client.is_none() ? "load" : "task", 0.0);
    Failure failure;
    std::optional<std::vector<hopfield::PhasePoint>> points;
    if (!client.is_none()) {
        if (!CheckPhase(command, failure, false)) Raise(failure);
        std::vector<double> works;
        for (std::size_t a = 0; a < loads.size(); ++a) works.push_back(PhaseRowWork(command, a));
        std::vector<ClusterTask> tasks;
        for (const std::vector<Part>& parts : TaskParts(works, 1, false, 1, TaskWork(), ClusterThreads(client))) {
            ClusterTask task{py::make_tuple(neurons, load, temperature, keywords, py::list()), {}, 0.0, {}};
            for (const Part& part : parts) {
                const TaskBytes bytes = SizedForWorkers([&] { return PhaseRowBytes(command, part.row); });
                if (bytes.shared >= task.bytes.shared) task.what = "the points at load " + numbers::General(loads[part.row]);
                task.bytes = {std::max(task.bytes.alone, bytes.alone), std::max(task.bytes.shared, bytes.shared)};
                task.work += works[part.row];
                task.arguments[4].cast<py::list>().append(part.row);
            }
            tasks.push_back(std::move(task));
        }
        points.emplace();
        for (py::handle task : RunOnCluster(client, py::cast(ClusterWork{"phase"}), tasks, bar))
            for (py::handle row : task)
                for (py::handle point : row) points->push_back(PointOf(point));
    } else {
        points = Interruptible([&](const ProgressReport& p) { return ::Phase(command, p, failure); }, bar);
        if (!points) Raise(failure);
    }
    // The grid: loads down, temperatures across, as the points come (load by load).
    const py::module_ numpy = py::module_::import("numpy");
    const py::tuple grid_shape = py::make_tuple(loads.size(), temperatures.size());
    std::vector<double> overlap, spread, theory;
    std::vector<std::int64_t> patterns;
    for (const hopfield::PhasePoint& point : *points) {
        overlap.push_back(point.overlap);
        spread.push_back(point.spread);
        theory.push_back(point.theory);
    }
    for (std::size_t a = 0; a < loads.size(); ++a) patterns.push_back(static_cast<std::int64_t>((*points)[a * temperatures.size()].patterns));
    py::dict grid;
    grid["load"] = py::array_t<double>(py::cast(loads));
    grid["temperature"] = py::array_t<double>(py::cast(temperatures));
    grid["patterns"] = py::array_t<std::int64_t>(py::cast(patterns));
    grid["overlap"] = py::array_t<double>(py::cast(overlap)).attr("reshape")(grid_shape);
    grid["spread"] = py::array_t<double>(py::cast(spread)).attr("reshape")(grid_shape);
    grid["theory"] = py::array_t<double>(py::cast(theory)).attr("reshape")(grid_shape);
    py::object result = Result(PhaseRecord(command, *points), "rows");
    result.attr("grid") = grid;
    return result;
}

// ---- Patterns to work with ----------------------------------------------------------------------

Patterns RandomPatterns(const py::handle& count, const py::handle& neurons, const py::handle& seed, const py::handle& trial)
{
    const auto whole = [](const py::handle& value, const char* argument, std::uint64_t low, std::uint64_t high) {
        if (!IsWhole(value)) WrongType(argument, "a whole number", value);
        const py::int_ number = Index(value);
        if (number < py::int_(low) || number > py::int_(high))
            Raise(PyExc_ValueError, std::string(argument) + ": " + Repr(value) + " is not a whole number from " + std::to_string(low) +
                                        " to " + std::to_string(high));
        return number.cast<std::uint64_t>();
    };
    const std::uint64_t p = whole(count, "count", 1, 1000000), n = whole(neurons, "neurons", 1, std::uint64_t{1} << 20);
    const std::uint64_t s = whole(seed, "seed", 0, UINT64_MAX), t = whole(trial, "trial", 0, (1u << 20) - 1);
    if (static_cast<double>(p) * static_cast<double>(n) > 1e9) Raise(PyExc_MemoryError, "count x neurons above 10^9 values: take fewer");
    const std::vector<hopfield::State> drawn = hopfield::TrialPatterns(p, n, s, t);
    py::array_t<double> array({static_cast<py::ssize_t>(p), static_cast<py::ssize_t>(n)});
    double* at = array.mutable_data();
    for (const hopfield::State& pattern : drawn) at = std::copy(pattern.begin(), pattern.end(), at);
    std::vector<std::string> names;
    for (std::uint64_t mu = 0; mu < p; ++mu) names.push_back(DefaultName(mu));
    return {names, ReadOnly(array), 1, n};
}

py::array Checkerboard(const py::handle& rows, const py::handle& columns)
{
    const auto [r, c] = ShapeOf(py::make_tuple(rows, columns));
    if (static_cast<double>(r) * static_cast<double>(c) > 1e9) Raise(PyExc_MemoryError, "rows x columns above 10^9 cells: take fewer");
    py::array_t<double> board({static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)});
    double* at = board.mutable_data();
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) *at++ = (i + j) % 2 == 0 ? 1.0 : -1.0;
    return board;
}

py::array Flip(const py::handle& state, const py::handle& flips, const py::handle& seed)
{
    const Doubles array = Numbers(state, "state");
    Command command;
    py::kwargs keywords;
    keywords["flip"] = flips;
    keywords["seed"] = seed;
    std::vector<std::string> given;
    SetKeywords(command, keywords, {"flip", "seed"}, "flip", given);
    std::vector<double> values = Flat(array);
    Failure failure;
    if (!FlipValues(command, values, failure)) Raise(failure);
    py::array_t<double> out(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

}  // namespace

PYBIND11_MODULE(hopfield, m)
{
    m.doc() = docs::kModule;
    const py::object dict_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyDict_Type));
    py::dict body;
    body["__doc__"] = docs::kResult;
    body["__module__"] = "hopfield";
    body["frame"] = py::cpp_function(
        [](const py::object& self) {
            if (self.attr("columns").is_none()) Raise(PyExc_ValueError, "this result has no table to make a frame of");
            return py::module_::import("pandas").attr("DataFrame")(self.attr("columns"));
        },
        py::is_method(py::none()), "the table's columns as a pandas DataFrame (pandas must be installed)");
    m.attr("Result") = py::module_::import("builtins").attr("type")("Result", py::make_tuple(dict_type), body);
    result_class = m.attr("Result");

    py::class_<Patterns>(m, "Patterns", docs::kPatterns)
        .def(py::init(&MakePatterns), py::arg("names"), py::arg("array"), py::arg("shape") = py::none())
        .def_readonly("names", &Patterns::names, "the patterns' names, in file order")
        .def_readonly("array", &Patterns::array, "P x N float64, read-only: -1/+1 for cells, the grays in [-1, 1] for images")
        .def_property_readonly("shape", &Patterns::Shape, "(rows, columns) of each pattern's grid")
        .def("image", [](const Patterns& p, const py::handle& i) {
            if (!IsWhole(i)) WrongType("image", "a pattern's index", i);
            const long long count = static_cast<long long>(p.names.size()), k = Index(i) < py::int_(-count) || Index(i) >= py::int_(count) ? count : Index(i).cast<long long>();
            if (k < -count || k >= count) Raise(PyExc_IndexError, "image " + Repr(i) + ": there are " + std::to_string(count) + " patterns");
            return Grid(p.array[py::int_(k)], p.rows, p.columns);
        }, py::arg("i"), "pattern i as its rows x columns grid, for imshow")
        .def("__len__", [](const Patterns& p) { return p.names.size(); })
        .def("__repr__", [](const Patterns& p) {
            return "<Patterns: " + std::to_string(p.names.size()) + " of " + Repr(p.Shape()) + ">";
        })
        .def(py::pickle([](const Patterns& p) { return py::make_tuple(p.names, p.array, p.Shape()); },
                        [](const py::tuple& t) {
                            if (t.size() != 3) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Patterns");
                            return MakePatterns(t[0], t[1], t[2]);
                        }));
    m.def("load", &Load, docs::kLoad);
    py::class_<Memory>(m, "Memory", docs::kMemory)
        .def(py::init<const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&,
                      const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&>(),
             py::arg("patterns"), py::arg("rule") = "hebb", py::kw_only(), py::arg("names") = py::none(),
             py::arg("shape") = py::none(), py::arg("degree") = py::none(), py::arg("beta") = py::none(),
             py::arg("sequence") = py::none(), py::arg("delay") = py::none(), py::arg("order") = py::none(),
             py::arg("activity") = py::none(), py::arg("threshold") = py::none())
        .def("recall", &Memory::Recall, py::arg("start"), docs::kRecall)
        .def("recall_many", &Memory::RecallMany, py::arg("starts"), py::kw_only(), py::arg("trials") = py::none(), docs::kRecallMany)
        .def("map", &Memory::Map, docs::kMap)
        .def("beta_sweep", &Memory::BetaSweep, py::arg("start"), py::arg("beta") = "0.01:100:1.6", docs::kBetaSweep)
        .def("energy", &Memory::Energy, py::arg("state"), docs::kEnergy)
        .def("overlaps", &Memory::Overlaps, py::arg("state"), docs::kOverlaps)
        .def("image", &Memory::Image, py::arg("state"), "a state as the memory's rows x columns grid, for imshow")
        .def_property_readonly("weights", &Memory::Weights, docs::kWeights)
        .def_property_readonly("patterns", &Memory::Stored, "the stored patterns, as hopfield.load gives them")
        .def_property_readonly("names", &Memory::Names, "the patterns' names")
        .def_property_readonly("shape", &Memory::Shape, "(rows, columns) of each pattern's grid")
        .def_property_readonly("rule", &Memory::Rule, "the learning rule")
        .def_property_readonly("degree", &Memory::Degree, "the dense rule's degree")
        .def_property_readonly("beta", &Memory::BetaValue, "the modern rule's beta; None for 1/sqrt(N)")
        .def_property_readonly("sequence", &Memory::Sequence, "held notes' lambda; None for none")
        .def_property_readonly("delay", &Memory::Delay, "held notes' delay, in steps (sync) or sweeps; None without held notes")
        .def_property_readonly("activity", &Memory::ActivityUsed, "the covariance rule's a, as learned; None for the other rules")
        .def_property_readonly("threshold", &Memory::ThresholdUsed, "the covariance rule's theta, as used; None for the other rules")
        .def_property_readonly("activities", &Memory::Activities, "each pattern's fraction of cells on")
        .def_property_readonly("mean_activity", &Memory::MeanActivity, "the fraction of all the patterns' cells on")
        .def("__repr__", [](const Memory& memory) {
            return "<Memory: " + memory.Rule() + ", " + std::to_string(memory.Names().size()) + " patterns of " + Repr(memory.Shape()) + ">";
        })
        .def(py::pickle([](const Memory& memory) { return memory.State(); }, &MemoryFromState));
    m.def("capacity", &CapacityCall, py::arg("neurons"), py::arg("count") = "10:200:10", py::kw_only(), py::arg("progress") = false,
          py::arg("client") = py::none(), docs::kCapacity);
    m.def("phase", &PhaseCall, py::arg("neurons"), py::arg("load"), py::arg("temperature"), py::kw_only(),
          py::arg("progress") = false, py::arg("client") = py::none(), docs::kPhase);
    // What a cluster's workers run for capacity(client=...) and phase(client=...), sent to them
    // by name (a function of an extension module cannot be pickled): not for calling.
    py::class_<ClusterWork>(m, "_ClusterWork")
        .def("__call__", &ClusterWork::Run)
        // What Dask names the tasks by, on its dashboard: "hopfield.capacity-<id>".
        .def("__repr__", [](const ClusterWork& work) { return "hopfield." + work.task; })
        .def(py::pickle([](const ClusterWork& work) { return py::make_tuple(work.task); },
                        [](const py::tuple& state) { return ClusterWork{state[0].cast<std::string>()}; }));
    // Tests make tasks small, so that rows split and gather at the sizes a test runs.
    m.def("_set_task_work", &SetTaskWork, py::arg("work"), "sets the work a cluster's task gets; returns the old");
    m.def("random_patterns", &RandomPatterns, py::arg("count"), py::arg("neurons"), py::kw_only(), py::arg("seed") = 1,
          py::arg("trial") = 0, docs::kRandomPatterns);
    m.def("checkerboard", &Checkerboard, py::arg("rows"), py::arg("columns"), "a rows x columns checkerboard of -1 and +1, +1 at (0, 0)");
    m.def("flip", &Flip, py::arg("state"), py::arg("k"), py::kw_only(), py::arg("seed") = 1, docs::kFlip);
}
