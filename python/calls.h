// How a call of the module runs its task: long ones on a thread of their own while Python waits
// without its lock and hears Ctrl-C, short ones on the calling thread; a progress bar where asked.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include "base/parallel.h"
#include "tasks.h"
#include "values.h"

namespace bindings {

// A tqdm progress bar, where tqdm is installed; else None.
inline py::object ProgressBar(const char* what, const char* unit)
{
    try {
        return py::module_::import("tqdm.auto").attr("tqdm")(py::arg("desc") = what, py::arg("unit") = unit);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        return py::none();
    }
}

// A progress bar made when a call tells progress after delay seconds, and closed however the call ends.
class Bar {
public:
    Bar(bool wanted, const char* what, const char* unit, double delay) : wanted_(wanted), what_(what), unit_(unit), delay_(delay) {}
    ~Bar()
    {
        if (!bar_.is_none()) bar_.attr("close")();
    }
    Bar(const Bar&) = delete;
    Bar(Bar&&) = delete;
    Bar& operator=(const Bar&) = delete;

    void Show(std::size_t done, std::size_t total)
    {
        if (!wanted_ || total == 0) return;
        // A call over before delay shows no bar, and does not import tqdm for one.
        if (bar_.is_none() && std::chrono::steady_clock::now() - start_ < std::chrono::duration<double>(delay_)) return;
        if (bar_.is_none()) {
            bar_ = ProgressBar(what_, unit_);
            wanted_ = !bar_.is_none();
            if (!wanted_) return;
        }
        bar_.attr("total") = total;
        if (done > shown_) bar_.attr("update")(done - shown_);
        shown_ = done;
    }

private:
    bool wanted_;
    const char* what_;
    const char* unit_;
    double delay_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    py::object bar_ = py::none();
    std::size_t shown_ = 0;
};

// Threads that run calls' work, started as calls need them and kept waiting between calls:
// starting a thread for every call would cost more than a short call's whole run.
class Runners {
public:
    // This process's: never destroyed, since its threads wait until the process ends. A child that
    // multiprocessing forks has none of its parent's threads, and makes its own.
    static Runners& Get()
    {
        static std::atomic<Runners*> runners{nullptr};
        static std::mutex making;
        Runners* now = runners.load();
        if (now != nullptr && now->pid_ == ::getpid()) return *now;
        std::lock_guard<std::mutex> lock(making);
        now = runners.load();
        if (now == nullptr || now->pid_ != ::getpid()) runners = now = new Runners;
        return *now;
    }

    // Runs job on a waiting thread, or on a new one where none waits; on the calling thread where
    // no thread can be started (threads or memory at their limit).
    void Run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_ > 0) {
            jobs_.push_back(std::move(job));
            lock.unlock();
            ready_.notify_one();
            return;
        }
        try {
            std::thread thread([this] { Serve(); });
            jobs_.push_back(std::move(job));
            thread.detach();
        } catch (const std::system_error&) {
            lock.unlock();
            job();
        }
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++waiting_;
            ready_.wait(lock, [&] { return !jobs_.empty(); });
            --waiting_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const pid_t pid_ = ::getpid();  // the process its threads are in
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::size_t waiting_ = 0;
};

// Runs work on a thread of its own while Python waits without its lock, so that other Python
// threads go on and Ctrl-C is heard: then this call's work alone is asked to stop, and
// KeyboardInterrupt raised. The bar follows the parts done.
template <typename Work>
auto Interruptible(Work work, Bar& bar) -> decltype(work(ProgressReport{}))
{
    using Out = decltype(work(ProgressReport{}));
    std::atomic<std::size_t> done{0}, total{0};
    const ProgressReport report = [&](std::size_t parts_done, std::size_t parts, const std::string&) {
        done = parts_done;
        total = parts;
    };
    std::atomic<bool> stop{false};
    std::packaged_task<Out()> task([&] {
        const hopfield::StopScope scope(stop);
        return work(report);
    });
    std::future<Out> future = task.get_future();
    {
        py::gil_scoped_release release;
        Runners::Get().Run([&task] { task(); });
        // A short call is over in microseconds: looked for without sleeping, for a moment, before
        // the wait that a sleeping thread is woken from.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) {
                stop = true;
                future.wait();
                throw py::error_already_set();
            }
            bar.Show(done, total);
        }
    }
    bar.Show(done, total);
    try {
        return future.get();
    } catch (const std::bad_alloc&) {
        Raise(PyExc_MemoryError, "this machine ran out of memory; take fewer neurons or patterns");
    }
}

template <typename Work>
auto Interruptible(Work work) -> decltype(work(ProgressReport{}))
{
    Bar none(false, "", "", 0.0);
    return Interruptible(work, none);
}

// Work of at most this many basic steps (a neuron's net input from one pattern, say) is over
// within a millisecond: it runs on the calling thread, without the lock, and a Ctrl-C during it is
// heard as it ends. Handing it to another thread would cost more than it does.
inline constexpr double kShortWork = 2e6;

template <typename Work>
auto Quick(Work work, double steps) -> decltype(work(ProgressReport{}))
{
    if (steps > kShortWork) return Interruptible(work);
    const ProgressReport none = [](std::size_t, std::size_t, const std::string&) {};
    py::gil_scoped_release release;
    try {
        return work(none);
    } catch (const std::bad_alloc&) {
        py::gil_scoped_acquire acquire;
        Raise(PyExc_MemoryError, "this machine ran out of memory; take fewer neurons or patterns");
    }
}

}  // namespace bindings
