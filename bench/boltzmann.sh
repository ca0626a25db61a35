#!/usr/bin/env bash
# CD-1 on a restricted Boltzmann machine of 784 visible and 500 hidden units, 10,000 random 28 x 28
# images (each cell on with probability 1/2) one batch an epoch: the command beside numpy's batched
# version (bench/reference.py cd: each phase's products on OpenBLAS, in float64 as the command
# computes), each at 1 and at 6 epochs, so that an epoch's time is the difference over 5 and
# neither's reading of the images counts. numpy runs with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE
# unset.
# usage: bench/boltzmann.sh        RUNS=N sets hyperfine's runs (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
command -v hyperfine >/dev/null || { echo "missing: hyperfine (apt-get install hyperfine)"; exit 1; }
runs=${RUNS:-3}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel --target hopfield > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" - > "$work/images.cells" <<'PY'
import numpy as np
x = np.random.default_rng(1).random((10000, 28, 28)) < 0.5
for k, image in enumerate(x):
    print(f"!Name: i{k}")
    print("\n".join("".join("O" if on else "." for on in row) for row in image))
    print()
PY
machine="--patterns $work/images.cells --hidden 500 --connect restricted --method cd"
hyperfine --runs "$runs" --style basic --export-json "$work/times.json" \
  -n "command 1" "$build/bin/hopfield boltzmann $machine --epochs 1" \
  -n "command 6" "$build/bin/hopfield boltzmann $machine --epochs 6" \
  -n "numpy 1" "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $python bench/reference.py cd $work/images.cells 500 1 1" \
  -n "numpy 6" "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $python bench/reference.py cd $work/images.cells 500 1 6"
"$python" - "$work/times.json" <<'PY'
import json, sys
t = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
command, numpy = (t["command 6"] - t["command 1"]) / 5, (t["numpy 6"] - t["numpy 1"]) / 5
print(f"an epoch: command {command:.3f} s, numpy {numpy:.3f} s, numpy / command {numpy / command:.2f}")
PY
