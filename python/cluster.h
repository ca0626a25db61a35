// An experiment (tasks/experiment.h: capacity, phase) across a Dask cluster (dask.distributed,
// imported only when a call is given a client): its rows (the counts' rows, the loads' points)
// shared among tasks of a few seconds each (small
// rows together; a large row in parts of its trials where the rows are too few for the cluster's
// threads) that the workers run with the
// module's own code (hopfield._ClusterWork), from the call's own arguments, so that
// every row is the one the call would make on this machine, to the bit; the rows are gathered in
// order into the same dict. A worker of one thread runs a task on every core, as the call does on
// one machine (its trials at once, or one trial on every core where W is large); a worker of
// several threads runs each of its tasks on one core (OneCoreScope), holding one trial's memory at
// a time. A worker lost midway has its tasks run again elsewhere by the scheduler, and
// a call interrupted (Ctrl-C) cancels the tasks it made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "calls.h"
#include "experiment.h"

namespace bindings {

// The most a task holds: run on every core of its worker's machine (as many as this one's), where
// the worker runs one task at a time, or on one core, where it runs several at once.
struct TaskBytes {
    double alone = 0.0, shared = 0.0;
};
template <typename Bytes>
TaskBytes SizedForWorkers(Bytes bytes)
{
    TaskBytes sized;
    sized.alone = bytes();
    const hopfield::OneCoreScope one;
    sized.shared = bytes();
    return sized;
}

struct ClusterTask {
    py::tuple arguments;  // for the task's function
    TaskBytes bytes;
    double work = 0.0;    // what orders the tasks: the largest first
    std::string what;     // how a message names it: "the row of 800 patterns"
};

// The call's rows (their works given) as tasks, in row order. Rows of less than work go together
// into tasks of about work each, so that no task costs more to schedule than to run. A row is
// split only where the rows are too few to keep the cluster's threads busy (it holds more than
// twice the larger of work and a 2 threads-th of all), and only where its trials split: into
// parts of that size, each whole units of unit trials (what a worker's cores run at once, since a
// part's trials end together, the slowest last).
std::vector<std::vector<Part>> TaskParts(const std::vector<double>& works, std::size_t trials, bool splits, std::size_t unit,
                                         double work, std::size_t threads);
// The work a task gets (CapacityRowWork's units): a few seconds of a core. Tests set it low to
// split small rows; the old value is returned.
double TaskWork();
double SetTaskWork(double work);

// The threads of the client's workers, all told; a TypeError where client is not a Dask client.
std::size_t ClusterThreads(const py::object& client);
// On a worker: whether it runs one task at a time (one thread), so that a task may use every core.
bool WorkerRunsOneTask();

// Runs task(*arguments) on the client's workers for every one of tasks, the bar told as they end;
// their results in the order given. A task that needs more than a worker's memory limit is a
// MemoryError before any is sent.
py::list RunOnCluster(const py::object& client, const py::object& function, const std::vector<ClusterTask>& tasks, Bar& bar);

// The experiment's rows on the client's workers, planned as TaskParts says and gathered in order:
// its record, the same to the bit as on this machine. call is the call's arguments, from which
// each worker makes the command again (ExperimentCommand).
tasks::Record ExperimentOnCluster(const Experiment& experiment, const Command& command, const py::tuple& call,
                                  const py::object& client, Bar& bar);

// A worker's task, sent by the experiment's name (a function of an extension module cannot be
// pickled): the call's command made again, and each of its parts' numbers, without Python's lock,
// on every core where the worker runs one task at a time, else on one (WorkerRunsOneTask).
struct ClusterWork {
    std::string experiment;
    py::list Run(const py::tuple& call, const py::list& parts) const;
};

}  // namespace bindings
