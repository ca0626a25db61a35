#!/usr/bin/env python3
"""The experiments of `hopfield` written in numpy as a learner who knows numpy would script them:
what the command is measured against (bench/hopfield.sh). Same definitions (hebb weights with a
zero diagonal, sign updates with tie keep, runs until a step changes nothing or a state repeats or
100 steps), its own random numbers.

Written for speed the way numpy is fast: whole arrays at once, matrix products on the BLAS.
- Net inputs of +-1 states under hebb weights are integers far below 2^24, so float32 holds them
  exactly and the products run at float32 speed.
- Sync updates with symmetric weights end in a fixed point or a cycle of two (Bruck 1990), so a
  run only compares its new state with the one two steps back; every probe of a trial is one row
  of a matrix, one product per step, and finished rows drop out.
- The map's async sweep updates one neuron of every start at once (2^N rows, one matrix-vector
  product per neuron), and its ends are counted as numbers (bit i is neuron i).

- The sequence rule's capacity runs every trial of a count at once, as stacks of matrices: the
  one step from each pattern as one batched product (X X^T, then times X'), and the runs' steps
  as batched matrix-vector products, m = X s and h = X'^T m - c s.

- CD-k trains a restricted Boltzmann machine on a set of 0/1 images (10,000 of 28 x 28 drawn at
  random, on with probability 1/2) as one batch an epoch, as the command does: each phase's
  hidden probabilities for all images as one product, the statistics <v h> as one more, in
  float64 as the command computes.

- Sparse patterns (the covariance rule in 0/1 states) run async, every start of a trial at once:
  the net inputs of all starts as one product, then a sweep visits neuron i of every start at
  once, and a change adds w's row i to the net inputs of the starts it changed. Weights are float32
  (the products are sums of a few thousand terms of size about 1, far from float32's 24 bits).

usage: reference.py capacity N FROM:TO:STEP TRIALS NOISE   (hebb, sync)
       reference.py sparse N FROM:TO:STEP TRIALS NOISE A   (covariance, async, theta = 1/2 - a)
       reference.py sequence N FROM:TO:STEP TRIALS NOISE   (the sequence rule's capacity, sync)
       reference.py map FILE                               (hebb, async, all 2^N starts at once)
       reference.py learn RULE N P                         (hebb, storkey or pinv)
       reference.py perceptron FILE [MARGIN]               (the perceptron rule, every row at once)
       reference.py cd IMAGES HIDDEN K EPOCHS               (CD-k, a restricted machine, the whole set a batch)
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


def sign_keep(h, s):
    """The new states: the sign of the net input, the old value where it is 0."""
    return np.where(h > 0, 1, np.where(h < 0, -1, s)).astype(s.dtype)


def settle_sync(w, states, max_steps=100):
    """Runs every row of states to its end (fixed point or 2-cycle); the final states."""
    final = states.copy()
    active = np.arange(len(states))
    before, current = None, states
    for _ in range(max_steps):
        nxt = sign_keep(current @ w, current)
        done = (nxt == current).all(axis=1)
        if before is not None:
            done |= (nxt == before).all(axis=1)
        final[active[done]] = nxt[done]
        keep = ~done
        active, before, current = active[keep], current[keep], nxt[keep]
        if len(active) == 0:
            break
    final[active] = current
    return final


def capacity(n, counts, trials, noise):
    rng = np.random.default_rng(1)
    flips = int(round(noise * n))
    print("patterns,load,recalled,overlap,stable")
    for p in counts:
        recalled = overlap = stable = 0.0
        for _ in range(trials):
            x = rng.choice(np.array([-1, 1], dtype=np.float32), size=(p, n))
            w = hebb(x)
            stable += (sign_keep(x @ w, x) == x).all(axis=1).sum()
            # flips distinct cells of each probe: the first places of a random order per row
            chosen = np.argpartition(rng.random((p, n)), flips, axis=1)[:, :flips]
            starts = x.copy()
            np.put_along_axis(starts, chosen, -np.take_along_axis(x, chosen, axis=1), axis=1)
            final = settle_sync(w, starts)
            recalled += (final == x).all(axis=1).sum()
            overlap += (final * x).sum() / n
        runs = p * trials
        print(f"{p},{p / n},{recalled / runs},{overlap / runs},{stable / runs}")


def sequence_capacity(n, counts, trials, noise):
    """Cycles of p random patterns, each run from its first pattern (noise flipped) for 2 p sync
    steps: the fraction of runs whose overlap with the pattern due stays at least 0.9 over the
    last p steps, its mean over them, and the fraction of patterns whose one step is the next."""
    rng = np.random.default_rng(1)
    flips = int(round(noise * n))
    print("patterns,load,recalled,overlap,stable")
    for p in counts:
        x = rng.choice(np.array([-1, 1], dtype=np.float32), size=(trials, p, n))
        after = np.roll(x, -1, axis=1)
        own = (after * x).sum(axis=1)  # each neuron's term of the diagonal, left out
        h = (x @ x.transpose(0, 2, 1)) @ after - own[:, None, :] * x
        stable = (sign_keep(h, x) == after).all(axis=2).sum()
        s = x[:, 0, :].copy()
        chosen = np.argpartition(rng.random((trials, n)), flips, axis=1)[:, :flips]
        np.put_along_axis(s, chosen, -np.take_along_axis(s, chosen, axis=1), axis=1)
        kept = np.ones(trials, dtype=bool)
        overlap = np.zeros(trials)
        for k in range(1, 2 * p + 1):
            m = (x @ s[:, :, None])[:, None, :, 0]
            s = sign_keep((m @ after)[:, 0, :] - own * s, s)
            if k > p:
                o = (x[:, k % p, :] * s).sum(axis=1) / n
                kept &= o >= 0.9
                overlap += o
        print(f"{p},{p / n},{kept.mean()},{overlap.mean() / p},{stable / (p * trials)}")


def sparse_capacity(n, counts, trials, noise, a, max_steps=100):
    rng = np.random.default_rng(1)
    theta, scale = 0.5 - a, n * a * (1 - a)
    print("patterns,load,recalled,overlap,stable,errors")
    for p in counts:
        recalled = overlap = stable = errors = 0.0
        for _ in range(trials):
            x = (rng.random((p, n)) < a).astype(np.float32)
            c = x - np.float32(a)
            w = (c.T @ c) / np.float32(scale)
            np.fill_diagonal(w, 0)
            h = x @ w
            stable += ((h > theta) | ((h == theta) & (x > 0)) == (x > 0)).all(axis=1).sum()
            # each start: round(noise K) of the K on cells moved to cells that were off
            on = x > 0
            k = on.sum(axis=1)
            moved = np.minimum(np.rint(noise * k), n - k).astype(int)
            keys = rng.random((p, n))
            rank_on = np.argsort(np.where(on, keys, 2.0), axis=1).argsort(axis=1)
            rank_off = np.argsort(np.where(on, 2.0, keys), axis=1).argsort(axis=1)
            s = np.where(on & (rank_on < moved[:, None]), 0, x)
            s = np.where(~on & (rank_off < moved[:, None]), 1, s).astype(np.float32)
            h = s @ w
            for _ in range(max_steps):  # async sweeps in neuron order, every start at once
                changed = False
                for i in range(n):
                    hi, si = h[:, i], s[:, i]
                    new = np.where(hi > theta, 1, np.where(hi < theta, 0, si))
                    rows = np.flatnonzero(new != si)
                    if rows.size:
                        d = (new[rows] - si[rows]).astype(np.float32)
                        s[rows, i] = new[rows]
                        h[rows] += d[:, None] * w[i]
                        changed = True
                if not changed:
                    break
            wrong = (s != x).sum(axis=1)
            recalled += (wrong == 0).sum()
            overlap += ((x - a) * s).sum() / scale
            errors += (wrong / (n * a)).sum()
        runs = p * trials
        print(f"{p},{p / n},{recalled / runs},{overlap / runs},{stable / runs},{errors / runs}")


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
    return np.array(patterns, dtype=np.float32)


def state_map(path, max_steps=100):
    x = read_cells(path)
    w = hebb(x)
    n = x.shape[1]
    bits = (np.arange(2 ** n)[:, None] >> np.arange(n)) & 1  # start k: bit i is neuron i
    s = (2 * bits - 1).astype(np.float32)
    for _ in range(max_steps):
        changed = False
        for i in range(n):  # one sweep, in index order, every start at once
            new = sign_keep(s @ w[:, i], s[:, i])
            changed = changed or bool((new != s[:, i]).any())
            s[:, i] = new
        if not changed:  # async updates with symmetric weights always end at a fixed point
            break
    codes = (s > 0) @ (1 << np.arange(n))  # each end as a number, to count them fast
    ends, basins = np.unique(codes, return_counts=True)
    for end, basin in sorted(zip(ends.tolist(), basins.tolist()), key=lambda e: -e[1]):
        print(basin, "".join("O" if end >> i & 1 else "." for i in range(n)))


def perceptron(x, margin=0.0, max_epochs=1000):
    """The perceptron rule vectorised over the rows: each pattern in turn corrects every row at
    once that it is not yet above the margin for. Weights are integers, exact in float32 far past
    what they reach here; the norms are kept as the weights change. Returns W and the epochs."""
    p, n = x.shape
    x = x.astype(np.float32)
    w = np.zeros((n, n), dtype=np.float32)
    norm = np.zeros(n)
    rows = np.arange(n)
    for epoch in range(1, max_epochs + 1):
        corrected = False
        for xi in x:
            s = xi * (w @ xi)
            short = (s <= 0) | (s.astype(np.float64) ** 2 <= margin * margin * norm) if margin > 0 else s <= 0
            if short.any():
                corrected = True
                norm[short] += 2 * s[short] + n - 1
                w[short] += xi[short, None] * xi[None, :]
                w[rows[short], rows[short]] = 0
        if not corrected:
            return w / np.sqrt(norm)[:, None], epoch
    return w / np.sqrt(np.maximum(norm, 1))[:, None], max_epochs


def sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def contrastive_divergence(images, hidden, k=1, epochs=1, rate=0.1, seed=1):
    """CD-k on a restricted machine (visible-hidden weights w, biases a and b), every image at once
    in one batch an epoch: <v h> with the hidden probabilities, clamped to the data and k Gibbs
    steps on, one update from their difference. Returns w, a, b."""
    rng = np.random.default_rng(seed)
    count, visible = images.shape
    w = rng.uniform(-0.05, 0.05, (visible, hidden))
    a, b = np.zeros(visible), np.zeros(hidden)
    data = images.astype(np.float64)
    for _ in range(epochs):
        ph = sigmoid(data @ w + b)
        positive = data.T @ ph
        v, phk = data, ph
        for _ in range(k):
            h = (rng.random(phk.shape) < phk).astype(np.float64)
            v = (rng.random(v.shape) < sigmoid(h @ w.T + a)).astype(np.float64)
            phk = sigmoid(v @ w + b)
        w += rate / count * (positive - v.T @ phk)
        a += rate * (data.mean(0) - v.mean(0))
        b += rate * (ph.mean(0) - phk.mean(0))
    return w, a, b


def learn(rule, n, p):
    x = np.random.default_rng(1).choice([-1.0, 1.0], size=(p, n))
    w = {"hebb": hebb, "storkey": storkey, "pinv": pinv}[rule](x)
    print(rule, w.shape, float(w[0, 1]))


if __name__ == "__main__":
    task = sys.argv[1]
    if task == "capacity":
        first, last, step = map(int, sys.argv[3].split(":"))
        capacity(int(sys.argv[2]), range(first, last + 1, step), int(sys.argv[4]), float(sys.argv[5]))
    elif task == "sparse":
        first, last, step = map(int, sys.argv[3].split(":"))
        sparse_capacity(int(sys.argv[2]), range(first, last + 1, step), int(sys.argv[4]), float(sys.argv[5]),
                        float(sys.argv[6]))
    elif task == "sequence":
        first, last, step = map(int, sys.argv[3].split(":"))
        sequence_capacity(int(sys.argv[2]), range(first, last + 1, step), int(sys.argv[4]), float(sys.argv[5]))
    elif task == "map":
        state_map(sys.argv[2])
    elif task == "perceptron":
        x = read_cells(sys.argv[2])
        w, epochs = perceptron(x, float(sys.argv[3]) if len(sys.argv) > 3 else 0.0)
        print("perceptron", w.shape, "epochs", epochs, float(w[0, 1]))
    elif task == "cd":
        images = read_cells(sys.argv[2]) > 0
        w, a, b = contrastive_divergence(images, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
        print("cd", w.shape, float(w[0, 0]))
    elif task == "learn":
        learn(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
