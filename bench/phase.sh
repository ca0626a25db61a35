#!/usr/bin/env bash
# The phase diagram's speed: `hopfield phase` for memories of 1,000 neurons over 20 loads
# (0.01 to 0.2) and 13 temperatures (0 to 1.2), 5 trials, 40 sweeps (1,300 runs of 40,000 noisy
# updates each, and the theory at 260 points), built as the packages build it, by hyperfine; then
# the lab's 20 x 20 grid natively (N = 400, the same loads and temperatures).
# usage: bench/phase.sh        RUNS=N sets hyperfine's runs (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v hyperfine >/dev/null || { echo "missing: hyperfine (apt-get install hyperfine)"; exit 1; }
runs=${RUNS:-5}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel --target hopfield > /dev/null
grid="--load 0.01:0.2:0.01 --temperature 0:1.2:0.1 --trials 5 --sweeps 40 --json"
hyperfine --warmup 1 --runs "$runs" --style basic \
  -n "phase, N = 1000" "$build/bin/hopfield phase --neurons 1000 $grid" \
  -n "phase, N = 400 (the lab's 20 x 20)" "$build/bin/hopfield phase --neurons 400 $grid"
