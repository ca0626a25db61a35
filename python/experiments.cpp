/*
 * Turns the Python arguments of the capacity, phase and Boltzmann calls into a Command, runs it
 * and wraps its record as a Result. The two experiments also carry their arguments unchanged in a
 * tuple beside the Command, so that ExperimentCommand can build the Command again on a worker; the
 * order of the tuples made in CapacityCall and PhaseCall must match the indices it reads. Call
 * chooses between an interruptible run here and the client's cluster. BoltzmannCall runs here
 * only. Arguments are checked before a run starts.
 */
#include "experiments.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "calls.h"
#include "cluster.h"
#include "patterns.h"
#include "records.h"
#include "docstrings.h"
#include "experiment.h"
#include "keywords.h"
#include "values.h"

namespace bindings {

namespace {

const std::vector<std::string> kExperiment = {"trials", "noise", "rule", "degree", "beta", "update", "tie", "states", "max-steps", "seed"};

// The capacity call's command, from its arguments as given (on this machine, or again on a worker).
Command CapacityCommand(const py::handle& neurons, const py::handle& count, const py::dict& keywords)
{
    Command command;
    command.task = Task::capacity;
    // neurons is added to a copy, since a dict handle shares its object: writing to keywords would
    // change the dict that the caller later sends to the workers as given.
    py::kwargs all;
    for (const auto& [key, value] : keywords) all[key] = value;
    all["neurons"] = neurons;
    std::vector<std::string> allowed = kExperiment, given;
    allowed.push_back("neurons");
    allowed.push_back("activity");
    allowed.push_back("threshold");
    allowed.push_back("margin");
    allowed.push_back("max-epochs");
    for (const char* option : {"clip", "connections", "dilution"}) allowed.push_back(option);
    SetKeywords(command, all, allowed, "capacity", given);
    std::vector<std::string> shown;
    std::string fault;
    // Text is tested first because a Python str is iterable too: "10:50:10" would otherwise be
    // read as a list of single characters.
    if (py::isinstance<py::str>(count)) fault = SetOptionText(command, "count", Text(count, "count"));
    else if (!py::isinstance<py::iterable>(count)) WrongType("count", "\"FROM:TO[:STEP]\" or a list of pattern counts", count);
    else {
        const std::vector<std::uint64_t> counts = Listed<std::uint64_t>(count, "count", shown);
        fault = SetCounts(command, counts, shown);
    }
    if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
    CheckKeywords(command, given);
    return command;
}

// A grid axis of the phase diagram: the command's text, one number, or a list of them.
std::string SetAxis(Command& command, const char* option, const py::handle& given, std::vector<double>& values)
{
    std::vector<std::string> shown;
    if (py::isinstance<py::str>(given)) {
        const std::string fault = SetOptionText(command, option, Text(given, option));
        // The text was parsed into the command, so the values are read back from there; PhaseCall
        // needs them for its grid whichever form the axis was given in.
        values = std::string(option) == "load" ? command.phase.loads : command.phase.temperatures;
        return fault;
    }
    if (IsReal(given)) {
        // A single number becomes an axis of one value, with its Python spelling kept beside it,
        // so that it takes the same path as a list.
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
    // A braced list is evaluated left to right, so both axes are set before either fault is
    // raised; if both return one, load's is reported.
    for (const std::string& fault : {SetAxis(command, "load", load, loads), SetAxis(command, "temperature", temperature, temperatures)})
        if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
    CheckKeywords(command, given);
    return command;
}

// An experiment's call: its rows on this machine, or across the client's cluster; its record.
py::object Call(const Experiment& experiment, const Command& command, const py::tuple& call, bool progress, const py::object& client)
{
    if (!client.is_none()) {
        Bar bar(progress, experiment.name, "task", 0.0);
        return Result(ExperimentOnCluster(experiment, command, call, client, bar), "rows");
    }
    Bar bar(progress, experiment.name, experiment.row_word, 0.0);
    Failure failure;
    // The run reports a fault by returning no record and filling failure, which is captured by
    // reference and turned into a Python exception below.
    auto record = Interruptible([&](const ProgressReport& p) { return RunExperiment(experiment, command, p, failure); }, bar);
    if (!record) Raise(failure);
    return Result(std::move(*record), "rows");
}

}  // namespace

Command ExperimentCommand(const std::string& experiment, const py::tuple& call)
{
    if (experiment == "capacity") return CapacityCommand(call[0], call[1], call[2].cast<py::dict>());
    // These only satisfy PhaseCommand's signature: a worker needs the Command, not the axes. Any
    // name other than "capacity" is taken as phase, whose tuple has four items.
    std::vector<double> loads, temperatures;
    return PhaseCommand(call[0], call[1], call[2], call[3].cast<py::dict>(), loads, temperatures);
}

py::object CapacityCall(const py::handle& neurons, const py::handle& count, bool progress, const py::object& client,
                        const py::kwargs& keywords)
{
    const Command command = CapacityCommand(neurons, count, keywords);
    return Call(*ExperimentOf(Task::capacity), command, py::make_tuple(neurons, count, keywords), progress, client);
}

py::object PhaseCall(const py::handle& neurons, const py::handle& load, const py::handle& temperature, bool progress,
                     const py::object& client, const py::kwargs& keywords)
{
    std::vector<double> loads, temperatures;
    const Command command = PhaseCommand(neurons, load, temperature, keywords, loads, temperatures);
    py::object result = Call(*ExperimentOf(Task::phase), command, py::make_tuple(neurons, load, temperature, keywords), progress, client);
    // The grid: loads down, temperatures across, as the points come (load by load).
    const py::object columns = result.attr("columns");
    const py::tuple grid_shape = py::make_tuple(loads.size(), temperatures.size());
    py::dict grid;
    grid["load"] = py::array_t<double>(py::cast(loads));
    grid["temperature"] = py::array_t<double>(py::cast(temperatures));
    const auto counts = columns["patterns"].cast<py::array_t<std::int64_t>>();
    std::vector<std::int64_t> patterns;
    // The pattern count depends on the load alone, so the first row of each load is enough: with 3
    // loads and 4 temperatures these are rows 0, 4 and 8.
    for (std::size_t a = 0; a < loads.size(); ++a) patterns.push_back(counts.at(static_cast<py::ssize_t>(a * temperatures.size())));
    grid["patterns"] = py::array_t<std::int64_t>(py::cast(patterns));
    // Row a * temperatures + t becomes element [a, t], so with 3 temperatures row 5 goes to [1,
    // 2]. reshape raises if the table does not have exactly loads x temperatures rows.
    for (const char* name : {"overlap", "spread", "theory"})
        grid[name] = columns[name].cast<py::array_t<double>>().attr("reshape")(grid_shape);
    result.attr("grid") = grid;
    return result;
}

}  // namespace bindings

namespace bindings {

py::object BoltzmannCall(const py::handle& patterns, const py::handle& hidden, bool progress, const py::kwargs& keywords)
{
    Command command;
    command.task = Task::boltzmann;
    py::kwargs all;
    for (const auto& [key, value] : keywords) all[key] = value;
    all["hidden"] = hidden;
    std::vector<std::string> given;
    SetKeywords(command, all, {"hidden", "connect", "method", "cd", "epochs", "rate", "seed", "samples"}, "boltzmann", given);
    CheckKeywords(command, given);
    // The patterns are read after the keywords are checked, so a bad option raises before that
    // work.
    Loaded loaded = GivenLoaded(patterns, py::none(), py::none());
    Failure failure;
    Bar bar(progress, "learning", "epoch", 0.0);
    // loaded is moved into the training, so the lambda can serve for one run only and loaded must
    // not be used afterwards.
    auto trained = Interruptible([&](const ProgressReport& report) { return TrainBoltzmann(command, std::move(loaded), report, failure); }, bar);
    if (!trained) Raise(failure);
    return Result(BoltzmannRecord(command, *trained));
}

}  // namespace bindings
