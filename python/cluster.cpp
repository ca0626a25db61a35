#include "cluster.h"

#include <algorithm>
#include <cmath>

namespace bindings {

namespace {

std::string MiB(double bytes) { return std::to_string(std::llround(bytes / 1048576.0)) + " MiB"; }

// Refuses a task that would hold more than a worker's memory limit allows it: the whole limit for
// a worker of one thread, its share for one of several.
void CheckWorkerMemory(const py::object& client, const std::vector<ClusterTask>& tasks)
{
    const py::dict workers = client.attr("scheduler_info")()["workers"];
    for (const auto& [address, worker] : workers) {
        const py::object limit = worker.attr("get")("memory_limit", py::none());
        const double bytes = limit.is_none() ? 0.0 : limit.cast<double>();
        if (bytes <= 0.0) continue;
        const double threads = std::max(1.0, worker.attr("get")("nthreads", 1).cast<double>());
        for (const ClusterTask& task : tasks) {
            const double needs = threads == 1.0 ? task.bytes.alone : task.bytes.shared;
            if (needs > bytes / threads)
                Raise(PyExc_MemoryError, task.what + " needs " + MiB(needs) + " on a worker, more than its memory limit of " +
                                             MiB(bytes / threads) + (threads == 1.0 ? "" : " a thread"));
        }
    }
}

}  // namespace

bool WorkerRunsOneTask()
{
    const py::object worker = py::module_::import("distributed").attr("get_worker")();
    // Newer workers keep it in their state, older ones on themselves.
    const py::object threads = py::hasattr(worker, "state") && py::hasattr(worker.attr("state"), "nthreads")
                                   ? worker.attr("state").attr("nthreads")
                                   : worker.attr("nthreads");
    return threads.cast<int>() <= 1;
}

py::list RunOnCluster(const py::object& client, const py::object& function, const std::vector<ClusterTask>& tasks, Bar& bar)
{
    const py::module_ distributed = py::module_::import("dask.distributed");
    CheckWorkerMemory(client, tasks);
    // The largest first (by the memory they hold, which grows with their work), so that the
    // workers finish together.
    std::vector<std::size_t> by_size(tasks.size());
    for (std::size_t k = 0; k < tasks.size(); ++k) by_size[k] = k;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) { return tasks[a].bytes.shared > tasks[b].bytes.shared; });
    py::list futures, results;
    py::dict order;  // a task's key: its place among the results
    for (std::size_t k = 0; k < tasks.size(); ++k) results.append(py::none());
    for (std::size_t k : by_size) {
        py::object future = client.attr("submit")(function, *tasks[k].arguments, py::arg("pure") = false);
        order[future.attr("key")] = k;
        futures.append(future);
    }
    try {
        std::size_t done = 0;
        bar.Show(0, tasks.size());
        for (py::handle future : distributed.attr("as_completed")(futures)) {
            results[order[future.attr("key")].cast<std::size_t>()] = future.attr("result")();
            bar.Show(++done, tasks.size());
        }
    } catch (py::error_already_set&) {
        // Ctrl-C, or a task that failed: nothing of this call is left running on the cluster.
        client.attr("cancel")(futures);
        throw;
    }
    return results;
}

}  // namespace bindings
