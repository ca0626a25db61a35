// hopfield.Memory: patterns learned once, by a rule of the table or the continuous memory, and
// every call (recall, recall_many, map, beta_sweep, energy, weights) run on them.
#pragma once

#include <algorithm>
#include <cmath>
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
#include "command.h"
#include "docstrings.h"
#include "keywords.h"
#include "patterns.h"
#include "records.h"
#include "rules/covariance.h"
#include "tasks.h"
#include "values.h"

namespace bindings {

// What each call takes, as the command's options.
inline const std::vector<std::string> kDynamics = {"update", "tie", "states", "max-steps", "seed", "temperature", "beta"};

class Memory {
public:
    Memory(const py::handle& patterns, const py::handle& rule, const py::handle& names, const py::handle& shape,
           const py::handle& degree, const py::handle& beta, const py::handle& sequence, const py::handle& delay,
           const py::handle& order, const py::handle& activity, const py::handle& threshold, const py::handle& margin,
           const py::handle& max_epochs, const py::handle& clip, const py::handle& connections, const py::handle& dilution,
           const py::handle& seed)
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
        keywords["margin"] = margin;
        keywords["max_epochs"] = max_epochs;
        keywords["clip"] = clip;
        keywords["connections"] = connections;
        keywords["dilution"] = dilution;
        keywords["seed"] = seed;
        // The cycle's names as the command takes them, A,C,B, from a list of them too.
        keywords["order"] = py::isinstance<py::list>(order) || py::isinstance<py::tuple>(order) ? py::str(",").attr("join")(order) : order;
        std::vector<std::string> given;
        SetKeywords(base_, keywords, {"rule", "degree", "beta", "sequence", "delay", "order", "activity", "threshold", "margin", "max-epochs",
                                      "clip", "connections", "dilution", "seed"},
                    "Memory", given);
        connections_seed_ = base_.settings.seed;
        CheckKeywords(base_, given);
        Failure failure;
        if (!base_.order.empty() && !InOrder(base_.order, loaded, failure)) Raise(failure);
        beta_given_ = !beta.is_none();
        Bar bar(true, "learning", "pattern", 1.0);
        learned_ = Interruptible([&](const ProgressReport& progress) { return LearnPatterns(base_, std::move(loaded), progress, failure); },
                                 bar);
        if (!learned_) Raise(failure);
    }

    // Memory.from_weights: the weights as given (N x N, symmetric or not), run as they are; the
    // patterns are what its states are measured against.
    static Memory FromWeights(const py::handle& weights, const py::handle& patterns, const py::handle& names, const py::handle& shape)
    {
        Memory memory;
        Loaded loaded = GivenLoaded(patterns, names, shape);
        const std::size_t n = loaded.file.rows * loaded.file.columns;
        const Doubles w = Numbers(weights, "weights");
        if (w.ndim() != 2 || static_cast<std::size_t>(w.shape(0)) != n || static_cast<std::size_t>(w.shape(1)) != n)
            Raise(PyExc_ValueError, "weights: an array of shape " + ShapeText(w) + " is not N x N for patterns of N = " + std::to_string(n) +
                                        " neurons");
        memory.base_.settings.rule = hopfield::Rule::given;
        Failure failure;
        memory.learned_ = GivenWeights(memory.base_, std::move(loaded), Flat(w), failure);
        if (!memory.learned_) Raise(failure);
        return memory;
    }

    py::object Recall(const py::handle& start, const py::kwargs& keywords) const
    {
        Command command = RunCall(keywords, "recall");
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
            return recorder.Record(*recalled, true);
        }, steps);
        if (!record) Raise(failure);
        return Result(std::move(*record));
    }

    // range(P), or a 1-d array of whole numbers (np.arange(P)): patterns by their indices. A 1-d
    // array is no K x N array of starts, so it is never mistaken for one.
    static bool IsIndexList(const py::handle& starts)
    {
        if (py::isinstance(starts, py::module_::import("builtins").attr("range"))) return true;
        if (!py::isinstance<py::array>(starts)) return false;
        const py::array array = py::reinterpret_borrow<py::array>(starts);
        const char kind = array.dtype().kind();
        return array.ndim() == 1 && (kind == 'i' || kind == 'u');
    }

    py::object RecallMany(const py::handle& starts, const py::handle& trials, const py::kwargs& keywords) const
    {
        Command command = RunCall(keywords, "recall_many");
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
        } else if (py::isinstance<py::list>(starts) || py::isinstance<py::tuple>(starts) || IsIndexList(starts)) {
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
        // The modern memory runs a batch of queries, as attention takes them; the others many runs.
        auto record = Interruptible([&](const ProgressReport& p) -> std::optional<tasks::Record> {
            if (command.modern) {
                auto many = ::RecallModernMany(command, learned_, named, values, count, p, failure);
                return many ? std::optional(ModernManyRecord(*many)) : std::nullopt;
            }
            auto many = ::RecallMany(command, learned_, named, values, count, p, failure);
            return many ? std::optional(ManyRecord(*many)) : std::nullopt;
        });
        if (!record) Raise(failure);
        py::object result = Result(std::move(*record));
        result.attr("columns") = ManyColumns(result, named, count);
        return result;
    }

    // recall_many's table, one row a start: the start (its name, else its index, or the trial),
    // the end, steps, cycle, the stored pattern it ended at (None for none) and whether reversed
    // (False where it ended at none), and its overlap with each stored pattern (overlap_A, ...).
    // The modern memory's: holds and the match's weight in place of cycle and reversed.
    py::dict ManyColumns(const py::object& result, const std::vector<std::string>& named, std::size_t trials) const
    {
        py::dict columns;
        const bool modern = result.contains("holds");
        const py::list ends = result["end"];
        py::list starts, matched, reversed, weights;
        for (std::size_t k = 0; k < ends.size(); ++k) starts.append(named.empty() ? py::cast(k) : py::cast(named[k]));
        for (const py::handle& match : py::list(result["match"])) {
            matched.append(match.is_none() ? py::none() : py::object(match["name"]));
            reversed.append(match.is_none() ? py::bool_(false) : py::object(match["reversed"]));
            weights.append(match.is_none() ? py::float_(NAN) : py::object(match["weight"]));
        }
        const py::object numpy = py::module_::import("numpy");
        columns[named.empty() && trials > 0 ? "trial" : "start"] = starts;
        columns["end"] = ends;
        if (modern) columns["holds"] = result["holds"];
        columns["steps"] = result["steps"];
        if (!modern) columns["cycle"] = result["cycle"];
        columns["match"] = matched;
        if (modern) columns["weight"] = numpy.attr("array")(weights, "float64");  // NaN where there is no match
        else columns["reversed"] = numpy.attr("array")(reversed, "bool");        // False where there is no match
        const py::array overlaps = result["overlaps"];
        const std::vector<std::string>& names = Names();
        for (std::size_t mu = 0; mu < names.size(); ++mu)
            columns[py::str("overlap_" + names[mu])] = overlaps[py::make_tuple(py::slice(py::none(), py::none(), py::none()), mu)];
        return columns;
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
        if (py::isinstance<py::str>(beta)) fault = SetOptionText(command, "beta", Text(beta, "beta"));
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

    // The stored patterns' overlaps with one another, P x P, as overlaps() measures a state.
    py::array PatternOverlaps() const
    {
        if (base_.modern)
            Raise(PyExc_ValueError, "pattern_overlaps measures the discrete rules' states; the modern memory's patterns are "
                                    "continuous: X @ X.T / N gives theirs");
        const auto p = static_cast<py::ssize_t>(Names().size());
        const std::vector<double> m = hopfield::PatternOverlaps(*learned_->memory);
        py::array_t<double> out({p, p});
        std::copy(m.begin(), m.end(), out.mutable_data());
        return ReadOnly(out);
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
            // N^2 P products (pinv's N^2 P on top of its inverse): long for a large memory, so that
            // it runs where Ctrl-C is heard, and its loops stop between their pieces.
            const double steps = static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(learned->file.patterns.size());
            Quick([&](const ProgressReport&) { learned->memory->Weights(into); return true; }, steps);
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
    std::optional<double> Sequence() const { return base_.settings.lambda > 0.0 ? std::optional<double>(base_.settings.lambda) : std::nullopt; }
    std::optional<int> Delay() const { return base_.settings.lambda > 0.0 ? std::optional<int>(base_.settings.delay) : std::nullopt; }
    // The covariance rule's a and theta as given (None where the memory took its own), and as used.
    std::optional<double> ActivityGiven() const { return base_.settings.activity > 0.0 ? std::optional<double>(base_.settings.activity) : std::nullopt; }
    std::optional<double> ThresholdGiven() const { return base_.settings.threshold; }
    std::optional<double> ActivityUsed() const { return Covariance() ? std::optional<double>(learned_->memory->Activity()) : std::nullopt; }
    std::optional<double> ThresholdUsed() const { return Covariance() ? std::optional<double>(learned_->memory->Threshold()) : std::nullopt; }
    std::optional<double> BetaValue() const { return beta_given_ ? std::optional<double>(base_.beta) : std::nullopt; }
    // The perceptron rule's margin and most epochs as given (None where the defaults were taken),
    // and what learning reached: the epochs it took and the rows short of the margin.
    std::optional<double> MarginGiven() const { return Perceptron() && base_.settings.margin > 0.0 ? std::optional<double>(base_.settings.margin) : std::nullopt; }
    std::optional<int> EpochsGiven() const { return Perceptron() && base_.settings.max_epochs > 0 ? std::optional<int>(base_.settings.max_epochs) : std::nullopt; }
    // Clipped or thinned weights, as given.
    bool Clip() const { return base_.settings.clip; }
    std::optional<double> Connections() const { return base_.settings.connections < 1.0 ? std::optional<double>(base_.settings.connections) : std::nullopt; }
    std::optional<std::string> DilutionGiven() const
    {
        return base_.settings.connections < 1.0 ? std::optional<std::string>(hopfield::Name(base_.settings.dilution)) : std::nullopt;
    }
    py::object Learning() const
    {
        const hopfield::LearningOutcome* outcome = Perceptron() ? learned_->memory->Outcome() : nullptr;
        if (outcome == nullptr) return py::none();
        py::dict out;
        out["margin"] = base_.settings.margin;
        out["epochs"] = outcome->epochs;
        out["max_epochs"] = outcome->max_epochs;
        out["rows_short"] = ReadOnly(py::array_t<std::int64_t>(py::cast(std::vector<std::int64_t>(outcome->rows_short.begin(), outcome->rows_short.end()))));
        return out;
    }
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
        // A memory of given weights: its patterns, names, shape and the weights.
        if (Given()) return py::make_tuple(Stored().array, Names(), Shape(), Rule(), Weights());
        const py::object degree = base_.settings.rule == hopfield::Rule::dense && !base_.modern ? py::object(py::int_(Degree())) : py::object(py::none());
        return py::make_tuple(Stored().array, Names(), Shape(), Rule(), degree, BetaValue(), Sequence(), Delay(), ActivityGiven(),
                              ThresholdGiven(), MarginGiven(), EpochsGiven(), Clip() ? py::object(py::bool_(true)) : py::object(py::none()),
                              Connections(), DilutionGiven(), Connections() ? py::object(py::int_(connections_seed_)) : py::object(py::none()));
    }

private:
    Memory() = default;  // FromWeights' start
    bool Given() const { return !base_.modern && base_.settings.rule == hopfield::Rule::given; }
    bool Covariance() const { return !base_.modern && base_.settings.rule == hopfield::Rule::covariance && learned_ && learned_->memory; }
    bool Perceptron() const { return !base_.modern && base_.settings.rule == hopfield::Rule::perceptron && learned_ && learned_->memory; }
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

    // A run's command: its keywords, and clamp= as the command's SIDE:FRACTION or file, or as an
    // array of the memory's shape whose true (or above 0) cells are held.
    Command RunCall(const py::kwargs& keywords, const char* call) const
    {
        py::kwargs rest;
        py::object mask = py::none();
        for (const auto& [key, value] : keywords) {
            if (py::str(key).cast<std::string>() == "clamp" && !value.is_none() && !py::isinstance<py::str>(value) &&
                !py::isinstance(value, py::module_::import("os").attr("PathLike")))
                mask = py::reinterpret_borrow<py::object>(value);
            else if (py::str(key).cast<std::string>() == "clamp" && py::isinstance(value, py::module_::import("os").attr("PathLike")))
                rest[key] = py::str(value);
            else
                rest[key] = value;
        }
        Command command = Call(Task::recall, rest, {"flip", "hide", "redraw", "clamp"}, call);
        if (!mask.is_none()) {
            const py::object as_float = py::module_::import("numpy").attr("asarray")(mask, "float64");
            if (command.modern)
                Raise(PyExc_ValueError, "clamp holds neurons of the discrete rules at their start values; the modern rule's step moves the whole state at once");
            for (double v : StateValues(as_float, "clamp", Rows(), Columns())) command.clamp_cells.push_back(v > 0.0 ? 1 : 0);
        }
        return command;
    }

    // A stored pattern's name from a name or an index.
    std::string NameOf(const py::handle& start) const
    {
        if (py::isinstance<py::str>(start)) return Text(start, "start");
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
            if (command.start.find('\0') != std::string::npos) Raise(PyExc_ValueError, "start: embedded null byte");
            return;
        }
        // A file's path given as a path object, as open() takes it.
        if (py::isinstance(start, py::module_::import("os").attr("PathLike"))) {
            command.start = PathText(start, "start");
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
    std::uint64_t connections_seed_ = 1;  // the seed of the connections kept, where they are thinned
    Learned learned_;
    mutable py::object weights_ = py::none();
};

inline Memory MemoryFromState(const py::tuple& state)
{
    // Five items: a memory of given weights. Fewer than sixteen: pickled before held notes (six), the
    // covariance rule (eight), the perceptron rule (ten) or clipped and thinned weights (twelve),
    // which it has none of.
    if (state.size() == 5 && py::isinstance<py::str>(state[3]) && state[3].cast<std::string>() == "given")
        return Memory::FromWeights(state[4], state[0], state[1], state[2]);
    if (state.size() != 6 && state.size() != 8 && state.size() != 10 && state.size() != 12 && state.size() != 16) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Memory");
    const py::object none = py::none();
    const auto item = [&](std::size_t k) { return k < state.size() ? py::object(state[k]) : none; };
    return Memory(state[0], state[3], state[1], state[2], state[4], state[5], item(6), item(7), none, item(8), item(9), item(10), item(11),
                  item(12), item(13), item(14), item(15));
}

}  // namespace bindings
