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


@pytest.mark.parametrize("cls, uses", [
    ("hopfield.Memory", ["m.weights", "m.recall(0)", "m.recall_many([0])", "m.map()", "m.energy([1])", "m.names", "m.rule",
                         "pickle.dumps(m)", "m.patterns", "m.activities"]),
    ("hopfield.Patterns", ["m.array", "m.names", "m.shape", "m.image(0)", "len(m)", "pickle.dumps(m)"]),
    ("hopfield.Boltzmann", ["m.fit([[1, 0]])", "m.sample()", "m.log_likelihood([[1, 0]])", "m.hidden([[1, 0]])", "m.weights",
                            "m.curve", "pickle.dumps(m)"]),
])
def test_an_object_never_made_says_so(cls, uses):
    # cls.__new__(cls) without __init__ (as a pickle whose state is never set makes one) has no C++
    # part: every use a TypeError that says so, its repr that it was never made, and no crash.
    checks = "\n".join(f"""
try:
    {use}
    print("ran: {use}")
except TypeError as e:
    print("TypeError:", e)""" for use in uses)
    done = run(f"import pickle\nimport hopfield\nm = {cls}.__new__({cls})\nprint(repr(m))\n{checks}\n")
    assert done.returncode == 0, done.stderr
    name = cls.split(".")[1]
    lines = done.stdout.splitlines()
    assert lines[0] == f"<{name}: never made>"
    for line in lines[1:]:
        assert line == f"TypeError: this hopfield.{name} was never made (created without __init__): make one with hopfield.{name}(...)", line
