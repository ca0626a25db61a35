#!/usr/bin/env python3
"""One step of the continuous memory in numpy, as a learner would write it: P random patterns of N
values -1 or 1 as the columns of X (float64), beta = 1/sqrt(N), a random start, then STEPS steps of
xi <- X @ softmax(beta * X.T @ xi), each timed, the median on standard error. bench/modern.sh runs
it beside bench/modern_step.cpp.

usage: modern_step.py N P STEPS
"""
import sys
import time

import numpy as np


def softmax(a):
    e = np.exp(a - a.max())
    return e / e.sum()


def main():
    n, p, steps = (int(v) for v in sys.argv[1:4])
    rng = np.random.default_rng(1)
    x = rng.choice([-1.0, 1.0], size=(n, p))
    xi = rng.choice([-1.0, 1.0], size=n)
    beta = 1.0 / np.sqrt(n)
    took = []
    for _ in range(steps):
        begun = time.perf_counter()
        xi = x @ softmax(beta * (x.T @ xi))
        took.append((time.perf_counter() - begun) * 1000)
    if took:
        print(f"median step {sorted(took)[len(took) // 2]:.3f} ms", file=sys.stderr)
    print(repr(float(xi.sum())))


if __name__ == "__main__":
    main()
