#include "cluster.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "experiments.h"

namespace bindings {

namespace {

// How long a cluster may be without a worker before its call is given up.
constexpr std::chrono::seconds kNoWorkersFor{10};

std::string MiB(double bytes) { return std::to_string(std::llround(bytes / 1048576.0)) + " MiB"; }

// Refuses tasks that would hold more than a worker's memory limit allows it (the whole limit for
// a worker of one thread, its share for one of several), naming the largest.
void CheckWorkerMemory(const py::object& client, const std::vector<ClusterTask>& tasks)
{
    const py::dict workers = client.attr("scheduler_info")()["workers"];
    for (const auto& [address, worker] : workers) {
        const py::object limit = worker.attr("get")("memory_limit", py::none());
        const double bytes = limit.is_none() ? 0.0 : limit.cast<double>();
        if (bytes <= 0.0 || tasks.empty()) continue;
        const double threads = std::max(1.0, worker.attr("get")("nthreads", 1).cast<double>());
        const auto needs = [&](const ClusterTask& task) { return threads == 1.0 ? task.bytes.alone : task.bytes.shared; };
        const ClusterTask& largest =
            *std::max_element(tasks.begin(), tasks.end(), [&](const ClusterTask& a, const ClusterTask& b) { return needs(a) < needs(b); });
        if (needs(largest) > bytes / threads)
            Raise(PyExc_MemoryError, largest.what + " needs " + MiB(needs(largest)) + " on a worker, more than its memory limit of " +
                                         MiB(bytes / threads) + (threads == 1.0 ? "" : " a thread"));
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

double task_work = 4e10;

double TaskWork() { return task_work; }
double SetTaskWork(double work) { return std::exchange(task_work, work); }

std::vector<std::vector<Part>> TaskParts(const std::vector<double>& works, std::size_t trials, bool splits, std::size_t unit,
                                         double work, std::size_t threads)
{
    std::vector<std::vector<Part>> tasks;
    std::vector<Part> together;
    double gathered = 0.0, all = 0.0;
    for (double w : works) all += w;
    const double part_work = std::max(work, all / (2.0 * static_cast<double>(std::max<std::size_t>(threads, 1))));
    unit = std::clamp<std::size_t>(unit, 1, std::max<std::size_t>(trials, 1));
    const std::size_t units = (trials + unit - 1) / unit;
    for (std::size_t row = 0; row < works.size(); ++row) {
        if (splits && units > 1 && works[row] > 2.0 * part_work) {
            const auto parts = std::min(units, static_cast<std::size_t>(std::ceil(works[row] / part_work)));
            for (std::size_t k = 0; k < parts; ++k) {
                const std::size_t first = unit * (units * k / parts), next = std::min(trials, unit * (units * (k + 1) / parts));
                tasks.push_back({{row, first, next - first}});
            }
            continue;
        }
        if (works[row] >= work) {
            tasks.push_back({{row, 0, 0}});
            continue;
        }
        together.push_back({row, 0, 0});
        gathered += works[row];
        if (gathered >= work) {
            tasks.push_back(std::exchange(together, {}));
            gathered = 0.0;
        }
    }
    if (!together.empty()) tasks.push_back(std::move(together));
    return tasks;
}

std::size_t ClusterThreads(const py::object& client)
{
    if (!py::hasattr(client, "submit") || !py::hasattr(client, "scheduler_info"))
        WrongType("client", "a dask.distributed.Client", client);
    // A closed client has no scheduler to ask, and a cluster without workers would take the tasks
    // and wait for ever: both said before anything is sent.
    if (py::hasattr(client, "status")) {
        const std::string status = py::str(client.attr("status"));
        if (status == "closed" || status == "closing")
            Raise(PyExc_ValueError, "client: this Dask client is " + status + "; make a new one (dask.distributed.Client(...))");
    }
    const py::dict info = client.attr("scheduler_info")();
    const py::dict workers = info.contains("workers") ? py::dict(info["workers"]) : py::dict();
    if (workers.empty()) Raise(PyExc_ValueError, "client: its Dask cluster has no workers to run the tasks on");
    std::size_t threads = 0;
    for (const auto& [address, worker] : workers) threads += worker.attr("get")("nthreads", 1).cast<std::size_t>();
    return threads;
}

py::list RunOnCluster(const py::object& client, const py::object& function, const std::vector<ClusterTask>& tasks, Bar& bar)
{
    const py::module_ distributed = py::module_::import("dask.distributed");
    CheckWorkerMemory(client, tasks);
    // The largest first, so that the workers finish together.
    std::vector<std::size_t> by_size(tasks.size());
    for (std::size_t k = 0; k < tasks.size(); ++k) by_size[k] = k;
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) { return tasks[a].work > tasks[b].work; });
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
        // Waited for a little at a time, so that a cluster whose workers have all gone is noticed:
        // the scheduler would keep the tasks for a worker that never comes. A nanny restarts a
        // worker within seconds, so only a cluster without one for kNoWorkersFor is given up.
        py::object pending = py::module_::import("builtins").attr("set")(futures);
        auto since = std::chrono::steady_clock::now();
        while (py::len(pending) > 0) {
            py::object waited;
            try {
                waited = distributed.attr("wait")(pending, py::arg("timeout") = 1.0, py::arg("return_when") = "FIRST_COMPLETED");
            } catch (py::error_already_set& timed_out) {
                if (!timed_out.matches(PyExc_TimeoutError)) throw;
                if (py::len(client.attr("nthreads")()) > 0) since = std::chrono::steady_clock::now();
                else if (std::chrono::steady_clock::now() - since > kNoWorkersFor)
                    Raise(PyExc_ValueError, "client: every worker of its Dask cluster has gone, with " + std::to_string(done) + " of " +
                                                std::to_string(tasks.size()) + " tasks done; start workers and call again");
                continue;
            }
            for (py::handle future : waited.attr("done")) {
                results[order[future.attr("key")].cast<std::size_t>()] = future.attr("result")();
                bar.Show(++done, tasks.size());
            }
            pending = waited.attr("not_done");
        }
    } catch (py::error_already_set&) {
        // Ctrl-C, a task that failed, or no worker left: nothing of this call is left on the cluster.
        client.attr("cancel")(futures);
        throw;
    }
    return results;
}

py::list ClusterWork::Run(const py::tuple& call, const py::list& parts) const
{
    const Experiment& named = *ExperimentNamed(experiment);
    const Command command = ExperimentCommand(experiment, call);
    const bool alone = WorkerRunsOneTask();
    py::list out;
    for (py::handle given : parts) {
        const auto [row, first, trials] = given.cast<std::tuple<std::size_t, std::size_t, std::size_t>>();
        PartNumbers numbers;
        {
            py::gil_scoped_release unlocked;
            std::optional<hopfield::OneCoreScope> one;
            if (!alone) one.emplace();
            numbers = named.run(command, Part{row, first, trials});
        }
        out.append(py::cast(numbers));
    }
    return out;
}

tasks::Record ExperimentOnCluster(const Experiment& experiment, const Command& command, const py::tuple& call,
                                  const py::object& client, Bar& bar)
{
    // Checked here as the workers would check it, without this machine's memory: each task is
    // sized for a worker that runs it (RunOnCluster refuses one too large before any is sent).
    Failure failure;
    if (!experiment.check(command, failure, false)) Raise(failure);
    const std::size_t rows = experiment.rows(command), trials = experiment.trials(command);
    std::vector<double> works;
    for (std::size_t row = 0; row < rows; ++row) works.push_back(experiment.work(command, row));
    const std::vector<std::vector<Part>> plan =
        TaskParts(works, trials, experiment.splits(command), experiment.unit(command), TaskWork(), ClusterThreads(client));
    std::vector<ClusterTask> tasks;
    for (const std::vector<Part>& parts : plan) {
        // A task holds what its largest part holds: its parts run one after another.
        ClusterTask task{py::make_tuple(call, py::list()), {}, 0.0, {}};
        for (const Part& part : parts) {
            const TaskBytes bytes = SizedForWorkers([&] { return experiment.bytes(command, part); });
            if (bytes.shared >= task.bytes.shared) task.what = experiment.named(command, part);
            task.bytes = {std::max(task.bytes.alone, bytes.alone), std::max(task.bytes.shared, bytes.shared)};
            task.work += works[part.row] * (part.trials > 0 ? static_cast<double>(part.trials) / static_cast<double>(trials) : 1.0);
            task.arguments[1].cast<py::list>().append(py::make_tuple(part.row, part.first, part.trials));
        }
        tasks.push_back(std::move(task));
    }
    const py::list done = RunOnCluster(client, py::cast(ClusterWork{experiment.name}), tasks, bar);
    // Each row's parts in trial order, whatever order the tasks held them in.
    std::vector<std::vector<std::pair<Part, PartNumbers>>> by_row(rows);
    for (std::size_t k = 0; k < plan.size(); ++k)
        for (std::size_t j = 0; j < plan[k].size(); ++j)
            by_row[plan[k][j].row].emplace_back(plan[k][j], done[k].cast<py::list>()[j].cast<PartNumbers>());
    for (auto& parts : by_row)
        std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    return experiment.gather(command, by_row);
}

}  // namespace bindings
