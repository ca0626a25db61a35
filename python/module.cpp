// hopfield for Python: the command's memory and tasks, numpy arrays in and out. Each call writes
// the command line that hopfield would be given (every keyword the option of the same name, '_'
// as '-'), runs the same task on the same code, and hands back its --json report as Python
// objects, lists of numbers as numpy arrays. What the command says on standard error is raised:
// ValueError, or MemoryError where the command exits 3.
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "docstrings.h"
#include "numbers.h"
#include "options.h"
#include "parallel.h"
#include "run.h"

namespace py = pybind11;
using numbers::Json;

namespace {

[[noreturn]] void Raise(const Failure& failure)
{
    PyErr_SetString(failure.status == kStatusTooLarge ? PyExc_MemoryError : PyExc_ValueError, failure.message.c_str());
    throw py::error_already_set();
}

// An array of numbers as a numpy array: whole numbers as int64, else float64.
py::object NumberArray(const Json& list, std::size_t rows, std::size_t columns, bool nested)
{
    bool whole = true;
    std::vector<double> values;
    values.reserve(rows * columns);
    const auto add = [&](const Json& number) {
        whole = whole && !number.is_number_float();
        values.push_back(number.get<double>());
    };
    for (const Json& item : list) {
        if (!nested) add(item);
        else
            for (const Json& number : item) add(number);
    }
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows)};
    if (nested) shape.push_back(static_cast<py::ssize_t>(columns));
    if (!whole) return py::array_t<double>(shape, values.data());
    py::array_t<std::int64_t> out(shape);
    std::int64_t* at = out.mutable_data();
    for (double v : values) *at++ = static_cast<std::int64_t>(v);
    return out;
}

bool AllNumbers(const Json& list)
{
    for (const Json& item : list)
        if (!item.is_number()) return false;
    return true;
}

// The report's JSON as Python objects: objects as dicts in the report's order, arrays of numbers
// (and arrays of equal arrays of numbers) as numpy arrays, other arrays as lists.
py::object ToPython(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::null: return py::none();
    case Json::value_t::boolean: return py::bool_(json.get<bool>());
    case Json::value_t::number_integer: return py::int_(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: return py::int_(json.get<std::uint64_t>());
    case Json::value_t::number_float: return py::float_(json.get<double>());
    case Json::value_t::string: return py::str(json.get<std::string>());
    case Json::value_t::object: {
        py::dict out;
        for (const auto& [key, value] : json.items()) out[py::str(key)] = ToPython(value);
        return out;
    }
    case Json::value_t::array: {
        if (json.empty() || AllNumbers(json)) return NumberArray(json, json.size(), 1, false);
        bool rectangular = json.front().is_array() && !json.front().empty();
        for (const Json& item : json) rectangular = rectangular && item.is_array() && item.size() == json.front().size() && AllNumbers(item);
        if (rectangular) return NumberArray(json, json.size(), json.front().size(), true);
        py::list out;
        for (const Json& item : json) out.append(ToPython(item));
        return out;
    }
    default: return py::none();
    }
}

// Runs work on a thread of its own while Python waits without its lock, so that other Python
// threads go on and Ctrl-C is heard: then the work is asked to stop, and KeyboardInterrupt raised.
// progress, when not None, is a tqdm bar that follows the parts done.
template <typename Work>
auto Interruptible(Work work, py::object progress = py::none()) -> decltype(work(ProgressReport{}))
{
    std::atomic<std::size_t> done{0}, total{0};
    const ProgressReport report = [&](std::size_t parts_done, std::size_t parts, const std::string&) {
        done = parts_done;
        total = parts;
    };
    std::atomic<bool> stop{false};  // this call's alone: Ctrl-C stops no other thread's call
    auto future = std::async(std::launch::async, [&] {
        const hopfield::StopScope scope(stop);
        return work(report);
    });
    std::size_t shown = 0;
    py::gil_scoped_release release;
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            stop = true;
            future.wait();
            throw py::error_already_set();
        }
        if (!progress.is_none() && done > shown) {
            progress.attr("total") = total.load();
            progress.attr("update")(done - shown);
            shown = done;
        }
    }
    py::gil_scoped_acquire acquire;
    if (!progress.is_none()) {
        progress.attr("total") = total.load();
        progress.attr("update")(done - shown);
    }
    return future.get();
}

// A keyword's value as the command line writes it: text as it is, numbers as Python writes them.
std::string Word(const py::handle& value)
{
    if (py::isinstance<py::bool_>(value))
        throw py::value_error("a keyword of hopfield takes a number or text, not " + py::str(value).cast<std::string>());
    return py::str(value).cast<std::string>();
}

// The command of a task: its subcommand and first words, each keyword not None, and --json.
Command Parse(std::vector<std::string> words, const py::kwargs& options)
{
    for (const auto& [key, value] : options) {
        if (value.is_none()) continue;
        std::string name = "--" + key.cast<std::string>();
        for (char& c : name)
            if (c == '_') c = '-';
        words.push_back(name);
        words.push_back(Word(value));
    }
    words.push_back("--json");
    std::vector<const char*> argv{"hopfield"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    const Parsed parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (parsed.status >= 0) Raise({parsed.status, parsed.error.empty() ? "no task to run" : parsed.error});
    return parsed.command;
}

// A beta given as a Python number: any positive float, where the command line takes a decimal of
// at most 15 digits.
double Beta(const py::handle& value, const char* what)
{
    const double beta = value.cast<double>();
    if (!(beta > 0.0 && std::isfinite(beta)))
        throw py::value_error(std::string(what) + ": " + py::repr(value).cast<std::string>() + " is not a number above 0");
    return beta;
}

py::object Report(const Command& command, const Loaded* given, py::object progress = py::none())
{
    Failure failure;
    const std::optional<std::string> report =
        Interruptible([&](const ProgressReport& told) { return RunTask(command, given, told, failure); }, progress);
    if (!report) Raise(failure);
    return ToPython(Json::parse(*report));
}

// The values of an array-like as float64, and their shape.
py::array_t<double, py::array::c_style | py::array::forcecast> Values(const py::handle& values)
{
    return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
}

std::vector<double> Flat(const py::array_t<double, py::array::c_style | py::array::forcecast>& array)
{
    return std::vector<double>(array.data(), array.data() + array.size());
}

struct Patterns {
    std::vector<std::string> names;
    py::array_t<double> array;  // P x N
    py::tuple shape;            // (rows, columns)
};

Patterns ToPatterns(const Loaded& loaded)
{
    const std::size_t p = loaded.values.size(), n = loaded.file.rows * loaded.file.columns;
    py::array_t<double> array({static_cast<py::ssize_t>(p), static_cast<py::ssize_t>(n)});
    double* at = array.mutable_data();
    for (const hopfield::Reals& pattern : loaded.values) at = std::copy(pattern.begin(), pattern.end(), at);
    return {loaded.file.names, array, py::make_tuple(loaded.file.rows, loaded.file.columns)};
}

Patterns Load(const py::args& paths)
{
    Command command;
    for (const py::handle& path : paths) command.patterns.push_back(py::str(path).cast<std::string>());
    if (command.patterns.empty()) throw py::value_error("load needs a file's path");
    Failure failure;
    const std::optional<Loaded> loaded = ReadPatternFiles(command, nullptr, failure);
    if (!loaded) Raise(failure);
    return ToPatterns(*loaded);
}

// A tqdm progress bar, where tqdm is installed; else None.
py::object ProgressBar(const char* what, const char* unit)
{
    try {
        return py::module_::import("tqdm.auto").attr("tqdm")(py::arg("desc") = what, py::arg("unit") = unit);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        return py::none();
    }
}

// A task of no patterns with its bar, which is closed however the task ends.
py::object ReportWithBar(const Command& command, const py::object& bar)
{
    try {
        py::object report = Report(command, nullptr, bar);
        if (!bar.is_none()) bar.attr("close")();
        return report;
    } catch (...) {
        if (!bar.is_none()) bar.attr("close")();
        throw;
    }
}

// The keywords but beta, and beta as a float of its own: the module takes any positive float
// where the command line takes a decimal of at most 15 digits.
std::pair<py::kwargs, std::optional<double>> WithoutBeta(const py::kwargs& options)
{
    py::kwargs rest;
    std::optional<double> beta;
    for (const auto& [key, value] : options) {
        if (key.cast<std::string>() != "beta") rest[key] = value;
        else if (!value.is_none()) beta = Beta(value, "beta");
    }
    return {rest, beta};
}

class Memory {
public:
    Memory(const py::object& patterns, std::string rule, const py::object& names, const py::object& shape, int degree,
           const py::object& beta)
        : rule_(std::move(rule)), degree_(degree)
    {
        const bool read = py::isinstance<Patterns>(patterns);
        std::vector<double> values;
        std::vector<std::string> named;
        std::size_t rows = 1, columns = 0;
        if (read) {
            const Patterns& given = patterns.cast<const Patterns&>();
            values = Flat(Values(given.array));
            named = given.names;
            rows = given.shape[0].cast<std::size_t>();
            columns = given.shape[1].cast<std::size_t>();
        } else {
            const auto array = Values(patterns);
            if (array.ndim() != 2) throw py::value_error("patterns: a P x N array is needed, one pattern a row");
            values = Flat(array);
            columns = static_cast<std::size_t>(array.shape(1));
            for (py::ssize_t mu = 0; mu < array.shape(0); ++mu) named.push_back("p" + std::to_string(mu));
        }
        if (!names.is_none()) named = names.cast<std::vector<std::string>>();
        if (!shape.is_none()) std::tie(rows, columns) = shape.cast<std::pair<std::size_t, std::size_t>>();
        Failure failure;
        auto loaded = GivenPatterns(values, std::move(named), rows, columns, failure);
        if (!loaded) Raise(failure);
        patterns_ = std::move(*loaded);
        if (!beta.is_none()) beta_ = Beta(beta, "beta");
        Parse(Words("recall", beta_.has_value()), py::kwargs());  // the rule, its degree and beta, checked as the command checks them
    }

    py::object Recall(const py::object& start, const py::kwargs& options) const
    {
        const auto [rest, beta] = WithoutBeta(options);
        Command command = Parse(Start(Words("recall", beta || beta_), start), rest);
        return Run(Given(command, start, beta));
    }

    py::object Map(const py::kwargs& options) const
    {
        const auto [rest, beta] = WithoutBeta(options);
        return Run(Given(Parse(Words("map", beta || beta_), rest), py::none(), beta));
    }

    py::object BetaSweep(const py::object& start, const py::object& beta, const py::kwargs& options) const
    {
        std::vector<std::string> words = Start(Words("beta", false), start);
        const bool listed = !py::isinstance<py::str>(beta);
        words.insert(words.end(), {"--beta", listed ? "1:1" : beta.cast<std::string>()});
        Command command = Parse(words, options);
        if (listed) {
            command.betas.clear();
            for (const py::handle& value : beta) command.betas.push_back(Beta(value, "beta"));
            if (command.betas.empty()) throw py::value_error("beta: no values to sweep");
        }
        return Run(Given(command, start, std::nullopt));
    }

    py::object Weights() const
    {
        const py::object report = Run(Parse(Words("weights", false), py::kwargs()));
        return py::array_t<double, py::array::forcecast>::ensure(report["weights"]);
    }

    Patterns Stored() const { return ToPatterns(patterns_); }
    const std::vector<std::string>& Names() const { return patterns_.file.names; }
    py::tuple Shape() const { return py::make_tuple(patterns_.file.rows, patterns_.file.columns); }
    const std::string& Rule() const { return rule_; }
    std::optional<double> BetaValue() const { return beta_; }

private:
    // The subcommand, the patterns (their place taken by the memory's own), the rule and its
    // degree, and a place for beta, whose value goes in as a float (Given).
    std::vector<std::string> Words(const std::string& task, bool beta) const
    {
        std::vector<std::string> words{task, "--patterns", "<memory>"};
        if (task == "beta") return words;  // the sweep is the continuous memory's, whatever the rule
        words.insert(words.end(), {"--rule", rule_});
        if (rule_ == "dense") words.insert(words.end(), {"--degree", std::to_string(degree_)});
        if (beta) words.insert(words.end(), {"--beta", "1"});
        return words;
    }

    // The start: a stored pattern's name or index, or a file's path; N values go in by Given.
    std::vector<std::string> Start(std::vector<std::string> words, const py::object& start) const
    {
        const std::vector<std::string>& names = patterns_.file.names;
        if (py::isinstance<py::str>(start)) {
            words.insert(words.end(), {"--start", start.cast<std::string>()});
        } else if (py::isinstance<py::int_>(start) && !py::isinstance<py::bool_>(start)) {
            const auto count = static_cast<long long>(names.size());
            long long k = start.cast<long long>();
            if (k < -count || k >= count)
                throw py::index_error("start " + std::to_string(k) + ": the memory has " + std::to_string(count) + " patterns");
            if (k < 0) k += count;
            words.insert(words.end(), {"--start", names[static_cast<std::size_t>(k)]});
        }
        return words;
    }

    // The command with beta as a float (the call's, else the memory's) and a start given as values.
    Command Given(Command command, const py::object& start, std::optional<double> beta) const
    {
        if (command.task != Task::beta && (beta || beta_)) command.beta = beta ? *beta : *beta_;
        if (!start.is_none() && !py::isinstance<py::str>(start) && !py::isinstance<py::int_>(start)) {
            command.start_values = Flat(Values(start));
            if (command.start_values.empty())
                throw py::value_error("the start has 0 values, but the memory has " +
                                      std::to_string(patterns_.file.rows * patterns_.file.columns) + " neurons");
        }
        return command;
    }

    py::object Run(const Command& command) const { return Report(command, &patterns_); }

    Loaded patterns_;
    std::string rule_;
    int degree_;
    std::optional<double> beta_;
};

py::object Capacity(const py::object& neurons, const py::object& count, bool progress, const py::kwargs& options)
{
    const bool listed = !py::isinstance<py::str>(count);
    const auto [rest, beta] = WithoutBeta(options);
    std::vector<std::string> words{"capacity", "--neurons", Word(neurons), "--count", listed ? "1:1" : count.cast<std::string>()};
    if (beta) words.insert(words.end(), {"--beta", "1"});
    Command command = Parse(words, rest);
    if (beta) command.beta = *beta;
    if (listed) {
        for (const py::handle& value : count) {
            const long long patterns = value.cast<long long>();
            if (patterns < 1 || patterns > 1000000)
                throw py::value_error("count: " + std::to_string(patterns) + " is not a whole number from 1 to 1000000");
            command.counts.push_back(static_cast<std::size_t>(patterns));
        }
        if (command.counts.empty()) throw py::value_error("count: no pattern counts to try");
    }
    return ReportWithBar(command, progress ? ProgressBar("capacity", "count") : py::none());
}

// A grid axis of the phase diagram: the command's text or one number as its option takes them,
// or a sequence of values checked against the same bounds.
std::string Axis(const py::object& given, const char* option, double low, double high, std::vector<double>& values)
{
    if (py::isinstance<py::str>(given) || !py::isinstance<py::iterable>(given)) return Word(given);
    for (const py::handle& value : given) {
        const double v = value.cast<double>();
        if (!(v >= low && v <= high))
            throw py::value_error(std::string(option) + ": " + py::repr(value).cast<std::string>() + " is not a number from " +
                                  numbers::General(low) + " to " + numbers::General(high));
        values.push_back(v);
    }
    if (values.empty() || values.size() > 200)
        throw py::value_error(std::string(option) + ": from 1 to 200 values are needed, not " + std::to_string(values.size()));
    return numbers::General(values.front());
}

py::object Phase(const py::object& neurons, const py::object& load, const py::object& temperature, bool progress,
                 const py::kwargs& options)
{
    std::vector<double> loads, temperatures;
    const std::vector<std::string> words{"phase", "--neurons", Word(neurons), "--load", Axis(load, "load", 0.0, 1.0, loads),
                                         "--temperature", Axis(temperature, "temperature", 0.0, 10.0, temperatures)};
    Command command = Parse(words, options);
    if (!loads.empty()) command.phase.loads = loads;
    if (!temperatures.empty()) command.phase.temperatures = temperatures;
    py::object bar = py::none();
    if (progress) bar = ProgressBar("phase", "load");
    return ReportWithBar(command, bar);
}

}  // namespace

PYBIND11_MODULE(hopfield, m)
{
    m.doc() = docs::kModule;
    py::class_<Patterns>(m, "Patterns", docs::kPatterns)
        .def_readonly("names", &Patterns::names, "the patterns' names, in file order")
        .def_readonly("array", &Patterns::array, "P x N float64: -1/+1 for cells, the grays in [-1, 1] for images")
        .def_readonly("shape", &Patterns::shape, "(rows, columns) of each pattern's grid")
        .def("__len__", [](const Patterns& p) { return p.names.size(); })
        .def("__repr__", [](const Patterns& p) {
            return "<Patterns: " + std::to_string(p.names.size()) + " of " + py::repr(p.shape).cast<std::string>() + ">";
        });
    m.def("load", &Load, docs::kLoad);
    py::class_<Memory>(m, "Memory", docs::kMemory)
        .def(py::init<const py::object&, std::string, const py::object&, const py::object&, int, const py::object&>(),
             py::arg("patterns"), py::arg("rule") = "hebb", py::kw_only(), py::arg("names") = py::none(),
             py::arg("shape") = py::none(), py::arg("degree") = 3, py::arg("beta") = py::none())
        .def("recall", &Memory::Recall, py::arg("start"), docs::kRecall)
        .def("map", &Memory::Map, docs::kMap)
        .def("beta_sweep", &Memory::BetaSweep, py::arg("start"), py::arg("beta") = "0.01:100:1.6", docs::kBetaSweep)
        .def_property_readonly("weights", &Memory::Weights, docs::kWeights)
        .def_property_readonly("patterns", &Memory::Stored, "the stored patterns, as hopfield.load gives them")
        .def_property_readonly("names", &Memory::Names, "the patterns' names")
        .def_property_readonly("shape", &Memory::Shape, "(rows, columns) of each pattern's grid")
        .def_property_readonly("rule", &Memory::Rule, "the learning rule")
        .def_property_readonly("beta", &Memory::BetaValue, "the modern rule's beta; None for 1/sqrt(N)")
        .def("__repr__", [](const Memory& memory) {
            return "<Memory: " + memory.Rule() + ", " + std::to_string(memory.Names().size()) + " patterns of " +
                   py::repr(memory.Shape()).cast<std::string>() + ">";
        });
    m.def("capacity", &Capacity, py::arg("neurons"), py::arg("count") = "10:200:10", py::kw_only(),
          py::arg("progress") = false, docs::kCapacity);
    m.def("phase", &Phase, py::arg("neurons"), py::arg("load"), py::arg("temperature"), py::kw_only(),
          py::arg("progress") = false, docs::kPhase);
}
