// Capacity and phase across a Dask cluster (dask.distributed, imported only when a call is given a
// client): each count's row, or each load's points, is a task that the workers run with the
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
    std::string what;     // how a message names it: "the row of 800 patterns"
};

// On a worker: whether it runs one task at a time (one thread), so that a task may use every core.
bool WorkerRunsOneTask();

// Runs task(*arguments) on the client's workers for every one of tasks, the bar told as they end;
// their results in the order given. A task that needs more than a worker's memory limit is a
// MemoryError before any is sent.
py::list RunOnCluster(const py::object& client, const py::object& function, const std::vector<ClusterTask>& tasks, Bar& bar);

}  // namespace bindings
