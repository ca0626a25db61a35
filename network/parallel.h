// Runs work(k) for k = 0..count-1 on every processor core there is, each k once, and returns when
// all are done. Callers make every k's result independent of the others and of the order, so the
// results never depend on the number of cores. The WebAssembly build has one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <thread>
#include <vector>
#endif

namespace hopfield {

// Set from outside (the Python module's Ctrl-C) to end long work early: ParallelFor takes no
// more work and runs stop stepping. What such work returns is cut short, and the one who asked
// for the stop throws it away. The command never asks.
inline std::atomic<bool> stop_requested{false};
inline bool StopRequested() { return stop_requested.load(std::memory_order_relaxed); }

template <typename Work>
void ParallelFor(std::size_t count, Work work)
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    for (std::size_t k = 0; k < count && !StopRequested(); ++k) work(k);
#else
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(count, 1));
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t k; !StopRequested() && (k = next++) < count;) work(k);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(run);
    run();
    for (std::thread& thread : threads) thread.join();
#endif
}

}  // namespace hopfield
