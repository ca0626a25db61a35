// hopfield.capacity and hopfield.phase: an experiment's call, on this machine or across a Dask
// cluster (cluster.h), its command made from the call's arguments as given.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "command.h"

namespace bindings {

namespace py = pybind11;

py::object CapacityCall(const py::handle& neurons, const py::handle& count, bool progress, const py::object& client,
                        const py::kwargs& keywords);
// hopfield.boltzmann: a Boltzmann machine learned from the patterns, the dict of the command's JSON.
py::object BoltzmannCall(const py::handle& patterns, const py::handle& hidden, bool progress, const py::kwargs& keywords);
py::object PhaseCall(const py::handle& neurons, const py::handle& load, const py::handle& temperature, bool progress,
                     const py::object& client, const py::kwargs& keywords);
// The command of an experiment's call from the call's arguments (neurons, count, keywords for
// capacity; neurons, load, temperature, keywords for phase), on this machine or again on a worker.
Command ExperimentCommand(const std::string& experiment, const py::tuple& call);

}  // namespace bindings
