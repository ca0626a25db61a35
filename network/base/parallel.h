// Runs work(k) for k = 0..count-1 on every processor core there is, each k once, and returns when
// all are done. Callers make every k's result independent of the others and of the order, so the
// results never depend on the number of cores. The WebAssembly build has one thread.
//
// The helper threads are started once and wait between calls, until the program ends. The caller takes k's too, and
// returns as soon as every k is done, without waiting for a helper that has not woken yet: on a
// busy machine a thread can wait milliseconds for a core, longer than a whole call. A call made
// while another runs (from inside a work(k), or from a second thread) runs its k's itself.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif
#endif

namespace hopfield {

// Whether this thread's ParallelFor calls run their work themselves, one piece at a time: set by
// OneCoreScope, for a thread that is itself one of many (a Dask worker's task), whose memory then
// holds one piece's at a time.
inline thread_local bool one_core = false;

// How many pieces of work ParallelFor runs at once: one for each core (one in a browser without
// threads, or in a OneCoreScope).
inline std::size_t Cores()
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#else
    return one_core ? 1 : std::max(1u, std::thread::hardware_concurrency());
#endif
}

// While it lives, this thread's ParallelFor calls use this thread alone.
class OneCoreScope {
public:
    OneCoreScope() : outer_(one_core) { one_core = true; }
    ~OneCoreScope() { one_core = outer_; }
    OneCoreScope(const OneCoreScope&) = delete;
    OneCoreScope& operator=(const OneCoreScope&) = delete;

private:
    bool outer_;
};

// A call's own stop: set from outside (the Python module's Ctrl-C) to end that call's long work
// early. ParallelFor takes no more of its work and its runs stop stepping; what such work returns
// is cut short, and the one who asked for the stop throws it away. Work reads the flag of the
// thread that started it, which ParallelFor hands to its helpers, so that a stop asked for one
// call leaves the calls of other threads running. The command never asks.
inline thread_local const std::atomic<bool>* stop_flag = nullptr;
inline bool StopRequested() { return stop_flag != nullptr && stop_flag->load(std::memory_order_relaxed); }

// While it lives, the work of this thread stops when flag is set.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>& flag) : outer_(stop_flag) { stop_flag = &flag; }
    ~StopScope() { stop_flag = outer_; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)

namespace parallel {

// One call's k's, taken one at a time by whoever is free. A k that throws (memory running out, in
// whichever thread) ends the call: no more k's are taken, the ones held finish, and the caller
// throws the first failure on its own thread, so that no thread ever ends the process.
struct Job {
    void (*run)(void* work, std::size_t k);
    void* work;
    std::size_t count;
    const std::atomic<bool>* stop = stop_flag;  // the caller's, for whoever takes its k's
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure{};  // the first, written once by whoever set failed

    void Take()
    {
        const std::atomic<bool>* own = stop_flag;
        stop_flag = stop;
        try {
            for (std::size_t k; (k = next++) < count; ++done)
                if (!StopRequested() && !failed.load(std::memory_order_relaxed)) run(work, k);
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
            next = count;
        }
        stop_flag = own;
    }
};

class Helpers {
public:
    // The helpers of this process, one per core but the caller's. A process forked from one whose
    // helpers ran has none of their threads: it starts its own (the module's memories go to
    // multiprocessing's forked children, which must not wait for ever on a helper that is not there).
    static Helpers& Get()
    {
        static Owner owner;
        return owner.Current();
    }

    // Stops the helpers and joins them, so that no thread is left waiting as the process goes (wine
    // reports one).
    ~Helpers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            ++generation_;
        }
        woken_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Runs job with the helpers, or alone while another job runs; returns when all of it is done,
    // or throws what one of its k's threw.
    void Run(Job& job)
    {
        bool helped = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_ == nullptr && count_ > 0) {
                job_ = &job;
                ++generation_;
                helped = true;
            }
        }
        if (helped) {
            woken_.notify_all();
            job.Take();
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [&] { return active_ == 0 && (job.failed || job.done == job.count); });
            job_ = nullptr;
        } else {
            job.Take();
        }
        if (job.failed) std::rethrow_exception(job.failure);
    }

private:
    // As many helpers as start: a thread that cannot be started (threads or memory at their limit)
    // leaves its share to the others, and with none the caller runs every k itself.
    Helpers() : pid_(ProcessId())
    {
        const unsigned wanted = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned h = 0; h < wanted; ++h) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        count_ = static_cast<unsigned>(threads_.size());
    }

    static long ProcessId()
    {
#if defined(_WIN32)
        return 0;  // no fork
#else
        return static_cast<long>(::getpid());
#endif
    }

    // The process's helpers, made when first needed and again in a forked child; stopped and
    // joined at the end of the process that made them, and left alone in a child, whose copy of
    // them holds threads that are not its own.
    struct Owner {
        std::atomic<Helpers*> helpers{nullptr};
        std::mutex making;
        Helpers& Current()
        {
            Helpers* now = helpers.load();
            if (now != nullptr && now->pid_ == ProcessId()) return *now;
            std::lock_guard<std::mutex> lock(making);
            now = helpers.load();
            if (now == nullptr || now->pid_ != ProcessId()) helpers = now = new Helpers;
            return *now;
        }
        ~Owner()
        {
            Helpers* now = helpers.load();
            if (now != nullptr && now->pid_ == ProcessId()) delete now;
        }
    };

    void Serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            woken_.wait(lock, [&] { return generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            Job* job = job_;
            if (job == nullptr) continue;  // woken after the job was done
            ++active_;
            lock.unlock();
            job->Take();
            lock.lock();
            if (--active_ == 0) finished_.notify_all();
        }
    }

    const long pid_;  // the process they were started in
    std::mutex mutex_;
    std::condition_variable woken_, finished_;
    unsigned count_ = 0;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
    unsigned active_ = 0;  // helpers inside job_
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace parallel

#endif

template <typename Work>
void ParallelFor(std::size_t count, Work work)
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    for (std::size_t k = 0; k < count && !StopRequested(); ++k) work(k);
#else
    parallel::Job job{[](void* w, std::size_t k) { (*static_cast<Work*>(w))(k); }, &work, count};
    if (count <= 1 || one_core)
        job.Take();
    else
        parallel::Helpers::Get().Run(job);
#endif
}

}  // namespace hopfield
