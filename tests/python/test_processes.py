# The module where its process meets the operating system: memories handed to processes that
# multiprocessing forks (the parent's worker threads are not in the child, which must start its
# own), and memory running out inside a call's threads (a MemoryError, never an abort that takes
# the interpreter with it). Each runs in a child interpreter with a time limit, so that a hang or
# a crash fails the test instead of the test run.
import subprocess
import sys
import textwrap

import pytest


def run(script, timeout=120):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True, timeout=timeout)


@pytest.mark.parametrize("pool", ["multiprocessing.get_context('fork').Pool(2)",
                                  "concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context('fork'))"])
def test_a_forked_pool_recalls_learns_and_measures(pool):
    done = run(f"""
        import concurrent.futures, multiprocessing
        import hopfield

        def job(memory):
            run = memory.recall(0, flip=10, seed=3)
            learned = hopfield.Memory(hopfield.random_patterns(20, 200, seed=2), "storkey")
            rows = hopfield.capacity(200, [10, 20], trials=4)
            return run["end"], learned.weights.shape, len(rows["rows"])

        memory = hopfield.Memory(hopfield.random_patterns(10, 400), "hebb")
        memory.recall(0, flip=40)  # the parent's threads run first
        hopfield.capacity(200, [10, 20], trials=4)
        with {pool} as pool:
            print(list(pool.map(job, [memory] * 4)))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str([("fixed point", (200, 200), 2)] * 4)


@pytest.mark.parametrize("call", [
    "hopfield.capacity(7000, '10:10', trials=2, rule='covariance')",
    "hopfield.capacity(3500, '10:10', trials=2, rule='storkey')",
    "hopfield.phase(3518, 0.01, 0.5, trials=2, sweeps=2, rule='storkey')",
])
def test_memory_running_out_inside_a_calls_threads_is_a_memory_error(call):
    done = run(f"""
        import resource
        import hopfield
        limit = 400 * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            {call}
            print("ran")
        except MemoryError as e:
            print("MemoryError:", e)
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(("MemoryError: ", "ran")), done.stdout
