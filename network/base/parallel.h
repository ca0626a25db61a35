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
#include <thread>
#include <vector>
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

// One call's k's, taken one at a time by whoever is free.
struct Job {
    void (*run)(void* work, std::size_t k);
    void* work;
    std::size_t count;
    const std::atomic<bool>* stop = stop_flag;  // the caller's, for whoever takes its k's
    std::atomic<std::size_t> next{0}, done{0};

    void Take()
    {
        const std::atomic<bool>* own = stop_flag;
        stop_flag = stop;
        for (std::size_t k; (k = next++) < count; ++done)
            if (!StopRequested()) run(work, k);
        stop_flag = own;
    }
};

class Helpers {
public:
    // The helpers, one per core but the caller's, until the program ends: then they are stopped
    // and joined, so that no thread is left waiting as the process goes (wine reports one).
    static Helpers& Get()
    {
        static Helpers helpers;
        return helpers;
    }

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

    // Runs job with the helpers, or alone while another job runs; returns when all of it is done.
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
        if (!helped) return job.Take();
        woken_.notify_all();
        std::exception_ptr failure;
        try {
            job.Take();
        } catch (...) {
            failure = std::current_exception();
            job.next = job.count;  // no more k's; the helpers finish the ones they hold
        }
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return active_ == 0 && (failure || job.done == job.count); });
        job_ = nullptr;
        lock.unlock();
        if (failure) std::rethrow_exception(failure);
    }

private:
    Helpers() : count_(std::max(1u, std::thread::hardware_concurrency()) - 1)
    {
        for (unsigned h = 0; h < count_; ++h) threads_.emplace_back([this] { Serve(); });
    }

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

    std::mutex mutex_;
    std::condition_variable woken_, finished_;
    const unsigned count_;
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
