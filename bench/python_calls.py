"""The calls a notebook makes, timed in one process: the module's (side "module") or numpy's, as a
student who knows numpy writes them (side "numpy": learning by X.T @ X, sync recall by matrix
products, many starts one matrix product a step for all of them). bench/python.sh runs both sides
and prints them side by side; each prints one JSON object of seconds (and bytes).

usage: python3 bench/python_calls.py module|numpy
"""
import json
import resource
import statistics
import sys
import time

import numpy as np

REPEATS = 5


def best(call, repeats=REPEATS):
    """The median of repeats timings of call, in seconds."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def per_call(call, seconds=0.5):
    """The mean time of one call, over as many calls as fit in about this many seconds."""
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        call()
        count += 1
    return (time.perf_counter() - start) / count


def patterns(count, neurons, seed=1):
    return np.random.default_rng(seed).choice([-1.0, 1.0], size=(count, neurons))


def noisy_starts(x, count, fraction, seed=2):
    rng = np.random.default_rng(seed)
    starts = x[rng.integers(0, len(x), count)].copy()
    starts[rng.random(starts.shape) < fraction] *= -1
    return starts


# The projection rule's learning at the sizes it was once 4 to 12 times slower than numpy: N, P.
PINV_SIZES = ((1000, 100), (2000, 600), (4000, 1500))
# A batch of queries of the modern memory: K starts of N = 1,024 neurons, P = 100 patterns, 20 %
# flipped, beta its default 1/sqrt(N); a run ends when no value moves by more than the memory's
# tolerance (1e-9) or after 100 steps.
MODERN_QUERIES = 10000
MODERN_TOLERANCE = 1e-9


def numpy_side():
    out = {}
    for n in (1024, 4096):
        x = patterns(n // 10, n)
        out[f"weights {n}"] = best(lambda: x.T @ x / n)
    x = patterns(10, 100)
    w = x.T @ x / 100
    np.fill_diagonal(w, 0)
    start = noisy_starts(x, 1, 0.1)[0]

    def recall_sync():
        s = start
        for _ in range(100):
            h = w @ s
            new = np.where(h > 0, 1.0, np.where(h < 0, -1.0, s))
            if np.array_equal(new, s):
                break
            s = new
        return s

    out["recall 100"] = per_call(recall_sync)
    # 10,000 starts of a 1,024-neuron memory of 100 patterns, 10 % flipped.
    x = patterns(100, 1024)
    w = x.T @ x / 1024
    np.fill_diagonal(w, 0)
    starts = noisy_starts(x, 10000, 0.1)

    def many_sync():
        s, live = starts.copy(), np.arange(len(starts))
        previous = None
        for _ in range(100):  # a run ends at a fixed point or, in sync, a cycle of two
            h = s[live] @ w
            new = np.where(h > 0, 1.0, np.where(h < 0, -1.0, s[live]))
            still = ~np.all(new == s[live], axis=1)
            if previous is not None:
                still &= ~np.all(new == previous, axis=1)
            before = s[live]
            s[live] = new
            previous, live = before[still], live[still]
            if len(live) == 0:
                break
        return s

    out["many sync"] = best(many_sync, 3)

    def one_async(s):
        s = s.copy()
        for _ in range(100):
            changed = False
            for i in range(len(s)):
                h = w[i] @ s
                v = 1.0 if h > 0 else -1.0 if h < 0 else s[i]
                changed |= v != s[i]
                s[i] = v
            if not changed:
                break
        return s

    sample = 50  # the loop over 10,000 starts would take minutes: a sample's time, scaled
    out["many async"] = best(lambda: [one_async(s) for s in starts[:sample]], 1) * len(starts) / sample
    for n, p in PINV_SIZES:
        x = patterns(p, n)
        out[f"pinv learning {n} x {p}"] = best(lambda: x.T @ np.linalg.pinv(x.T), 3)
    # The modern memory's batch: softmax(beta S X^T) X for the queries still moving, a step at a time.
    x = patterns(100, 1024)
    queries = noisy_starts(x, MODERN_QUERIES, 0.2)
    beta = 1 / np.sqrt(1024)

    def modern_many():
        s, live = queries.copy(), np.arange(len(queries))
        for _ in range(100):
            a = beta * (s[live] @ x.T)
            a -= a.max(axis=1, keepdims=True)
            p = np.exp(a)
            p /= p.sum(axis=1, keepdims=True)
            new = p @ x
            moving = np.abs(new - s[live]).max(axis=1) > MODERN_TOLERANCE
            s[live] = new
            live = live[moving]
            if len(live) == 0:
                break
        return s

    out["modern many"] = best(modern_many, 3)
    return out


def module_side():
    import hopfield

    out = {}
    # First, while the process is small: a noisy run of 20,000 steps of 1,000 neurons, the memory it
    # takes against its states' own size.
    memory = hopfield.Memory(patterns(50, 1000))
    memory.recall(0, max_steps=10)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    start = time.perf_counter()
    run = memory.recall(0, temperature=0.5, max_steps=20000)
    out["noisy 20000 steps"] = time.perf_counter() - start
    out["noisy peak bytes"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before
    out["noisy state bytes"] = run["states"].nbytes
    for n in (1024, 4096):
        x = patterns(n // 10, n)
        out[f"weights {n}"] = best(lambda: hopfield.Memory(x).weights)
    x = patterns(10, 100)
    memory = hopfield.Memory(x)
    start = noisy_starts(x, 1, 0.1)[0]
    out["recall 100"] = per_call(lambda: memory.recall(start, update="sync"))
    x = patterns(100, 4096)
    start = time.perf_counter()
    storkey = hopfield.Memory(x, "storkey")
    out["storkey learning 4096"] = time.perf_counter() - start
    begin = noisy_starts(x, 1, 0.1)[0]
    out["storkey recall 4096"] = best(lambda: storkey.recall(begin, update="sync"))
    x = patterns(100, 1024)
    memory = hopfield.Memory(x)
    starts = noisy_starts(x, 10000, 0.1)
    out["many sync"] = best(lambda: memory.recall_many(starts, update="sync"), 3)
    out["many async"] = best(lambda: memory.recall_many(starts, update="async"), 3)
    # Weights of one's own (here hebb's, given back) run as given: the same batch as "many sync".
    x = patterns(100, 1024)
    given = hopfield.Memory.from_weights(hopfield.Memory(x).weights, x)
    starts = noisy_starts(x, 10000, 0.1)
    out["given many sync"] = best(lambda: given.recall_many(starts, update="sync"), 3)
    for n, p in PINV_SIZES:
        x = patterns(p, n)
        out[f"pinv learning {n} x {p}"] = best(lambda: hopfield.Memory(x, "pinv"), 3)
    x = patterns(100, 1024)
    modern = hopfield.Memory(x, "modern")
    queries = noisy_starts(x, MODERN_QUERIES, 0.2)
    out["modern many"] = best(lambda: modern.recall_many(queries), 3)
    return out


if __name__ == "__main__":
    side = sys.argv[1] if len(sys.argv) > 1 else ""
    if side not in ("module", "numpy"):
        sys.exit(__doc__)
    print(json.dumps(module_side() if side == "module" else numpy_side()))
