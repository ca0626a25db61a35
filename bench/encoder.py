#!/usr/bin/env python3
"""The 4-2-4 encoder (Ackley, Hinton and Sejnowski 1985) over many seeds, as `hopfield boltzmann`
learns it: two groups of four visible units that the data sets to the same one of four codes, two
hidden units, the groups joined through the hidden units alone. A run has learned the encoder when,
for each code clamped on the first group, the second group's most probable state (every state of
the rest summed) is the same code. The machine's weights and biases are the command's JSON; the
sums here are numpy's, over all 2^10 states.

usage: encoder.py HOPFIELD METHOD RUNS EPOCHS RATE   (METHOD exact or sample)
"""
import itertools
import json
import subprocess
import sys
import tempfile

import numpy as np

CODES = ["O...O...", ".O...O..", "..O...O.", "...O...O"]


def learned(machine):
    w, b = np.array(machine["weights"]), np.array(machine["biases"])
    states = np.array(list(itertools.product([0, 1], repeat=10)), dtype=float)[:, ::-1]
    weight = np.exp(0.5 * np.einsum("si,ij,sj->s", states, w, states) + states @ b)
    for k in range(4):
        first = np.zeros(4)
        first[k] = 1
        rows = (states[:, :4] == first).all(axis=1)
        second = {}
        for state, p in zip(states[rows], weight[rows]):
            key = tuple(state[4:8])
            second[key] = second.get(key, 0.0) + p
        best = max(second, key=second.get)
        if best != tuple(first):
            return False
    return True


def main():
    hopfield, method, runs, epochs, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
    with tempfile.NamedTemporaryFile("w", suffix=".cells") as patterns:
        patterns.write("\n\n".join(f"!Name: {k + 1}\n{code}" for k, code in enumerate(CODES)) + "\n")
        patterns.flush()
        good, finals = 0, []
        for seed in range(1, runs + 1):
            out = subprocess.run([hopfield, "boltzmann", "--patterns", patterns.name, "--hidden", "2", "--connect", "v0-3:h,v4-7:h,h:h",
                                  "--method", method, "--epochs", epochs, "--rate", rate, "--seed", str(seed), "--json"],
                                 check=True, capture_output=True, text=True).stdout
            machine = json.loads(out)
            good += learned(machine)
            finals.append(machine["log_likelihood"][-1])
    print(f"{method}: {good} of {runs} runs learned all four codes; final log-likelihood median {np.median(finals):.3f} "
          f"(optimum {-np.log(4):.3f}), {epochs} epochs at rate {rate}")


if __name__ == "__main__":
    main()
