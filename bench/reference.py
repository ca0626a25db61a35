#!/usr/bin/env python3
"""The experiments of `hopfield` written in numpy, as a learner would script them, vectorised:
what the command is measured against (bench/hopfield.sh). Same definitions (hebb weights with a
zero diagonal, sign updates with tie keep, runs until a step changes nothing or a state repeats or
100 steps), its own random numbers.

usage: reference.py capacity N FROM:TO:STEP TRIALS NOISE   (sync updates, every probe of a trial
                                                            as one matrix product per step)
       reference.py map FILE                               (async, all 2^N starts at once)
       reference.py learn RULE N P                         (hebb, storkey or pinv)
"""
import sys

import numpy as np


def hebb(x):
    w = x.T @ x
    np.fill_diagonal(w, 0)
    return w


def storkey(x):
    p, n = x.shape
    w = np.zeros((n, n))
    for xi in x:
        h = w @ xi
        # h_ij = h_i - w_ij xi_j ; dw_ij = (xi_i xi_j - xi_i h_ji - h_ij xi_j) / n
        hij = h[:, None] - w * xi[None, :]
        w = w + (np.outer(xi, xi) - xi[:, None] * hij.T - hij * xi[None, :]) / n
        np.fill_diagonal(w, 0)
    return w


def pinv(x):
    w = x.T @ np.linalg.pinv(x.T)
    np.fill_diagonal(w, 0)
    return w


def settle_sync(w, states, max_steps=100):
    """Runs every row of states to its end; the final states."""
    final = states.copy()
    active = np.arange(len(states))
    history = [states.copy()]
    current = states.copy()
    for _ in range(max_steps):
        h = current @ w
        nxt = np.where(h > 0, 1.0, np.where(h < 0, -1.0, current))
        changed = np.any(nxt != current, axis=1)
        repeated = np.zeros(len(current), dtype=bool)
        for old in history:
            repeated |= np.all(nxt == old, axis=1)
        done = ~changed | repeated
        final[active[done]] = nxt[done]
        keep = ~done
        active, current = active[keep], nxt[keep]
        history = [old[keep] for old in history] + [current]
        if len(active) == 0:
            break
    final[active] = current
    return final


def capacity(n, counts, trials, noise):
    rng = np.random.default_rng(1)
    flips = int(round(noise * n))
    for p in counts:
        recalled = overlap = stable = 0.0
        for _ in range(trials):
            x = rng.choice([-1.0, 1.0], size=(p, n))
            w = hebb(x)
            h = x @ w
            stable += np.sum(np.all(np.where(h > 0, 1.0, np.where(h < 0, -1.0, x)) == x, axis=1))
            starts = x.copy()
            for row in starts:
                row[rng.choice(n, flips, replace=False)] *= -1
            final = settle_sync(w, starts)
            recalled += np.sum(np.all(final == x, axis=1))
            overlap += np.sum(final * x) / n
        runs = p * trials
        print(f"{p},{p / n},{recalled / runs},{overlap / runs},{stable / runs}")


def read_cells(path):
    patterns, rows = [], []
    for line in open(path).read().splitlines() + [""]:
        if line.startswith("!"):
            continue
        if line.strip():
            rows.append([1.0 if c in "O#*X1" else -1.0 for c in line.strip()])
        elif rows:
            patterns.append(np.concatenate(rows))
            rows = []
    return np.array(patterns)


def state_map(path, max_steps=100):
    x = read_cells(path)
    w = hebb(x)
    n = x.shape[1]
    codes = np.arange(2 ** n, dtype=np.int64)
    s = np.where((codes[:, None] >> np.arange(n)) & 1, 1.0, -1.0)
    active = np.ones(len(s), dtype=bool)
    for _ in range(max_steps):
        changed = np.zeros(len(s), dtype=bool)
        for i in range(n):  # one sweep, in index order, every start at once
            h = s @ w[:, i]
            new = np.where(h > 0, 1.0, np.where(h < 0, -1.0, s[:, i]))
            changed |= new != s[:, i]
            s[:, i] = np.where(active, new, s[:, i])
        active &= changed
        if not active.any():
            break
    ends, basins = np.unique(s, axis=0, return_counts=True)
    for end, basin in sorted(zip(ends.tolist(), basins.tolist()), key=lambda e: -e[1]):
        print(basin, "".join("O" if v > 0 else "." for v in end))


def learn(rule, n, p):
    x = np.random.default_rng(1).choice([-1.0, 1.0], size=(p, n))
    w = {"hebb": hebb, "storkey": storkey, "pinv": pinv}[rule](x)
    print(rule, w.shape, float(w[0, 1]))


if __name__ == "__main__":
    task = sys.argv[1]
    if task == "capacity":
        first, last, step = map(int, sys.argv[3].split(":"))
        capacity(int(sys.argv[2]), range(first, last + 1, step), int(sys.argv[4]), float(sys.argv[5]))
    elif task == "map":
        state_map(sys.argv[2])
    elif task == "learn":
        learn(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
