#!/usr/bin/env bash
# Measures hopfield against the numpy version of the same experiments (bench/reference.py, with
# Debian's python3-numpy and whatever BLAS it is linked to), side by side in one hyperfine run
# each, and the peak memory of learning (GNU time):
#   1. capacity --neurons 1000 --count 10:200:10 --trials 10 --noise 0.1 --rule hebb --update sync;
#   2. map of 20 neurons (bench/map20.cells, 3 random patterns), hebb, async;
#   3. learning 100 random patterns of 64 x 64 = 4,096 neurons, by hebb, storkey and pinv
#      (hopfield learns, then runs 0 steps; dense and exp learn nothing: they keep the patterns).
# usage: bench/hopfield.sh        RUNS=N sets hyperfine's runs (default 3; numpy's capacity run
#                                 alone takes minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # Debian's python, the one that python3-numpy is for
for tool in hyperfine "$python" /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install hyperfine python3-numpy time)"; exit 1; }
done
"$python" -c 'import numpy' || { echo "missing: numpy (apt-get install python3-numpy)"; exit 1; }
runs=${RUNS:-3}

build=build-bench
work=$build/hopfield-work
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel --target hopfield > /dev/null
mkdir -p "$work"
hopfield=$PWD/$build/bin/hopfield
reference="$python $PWD/bench/reference.py"

# 100 random patterns of 64 x 64, drawn once.
"$python" - "$work/learn.cells" <<'PY'
import sys, numpy as np
x = np.random.default_rng(1).integers(0, 2, size=(100, 64, 64))
with open(sys.argv[1], "w") as f:
    f.write("\n".join("\n".join("".join("O" if v else "." for v in row) for row in p) + "\n" for p in x))
PY

echo "== 1. capacity: N = 1000, 10 to 200 patterns, 10 trials, 10% noise, hebb, sync"
hyperfine --runs "$runs" --export-json "$work/capacity.json" \
  -n hopfield "$hopfield capacity --neurons 1000 --count 10:200:10 --trials 10 --noise 0.1 --rule hebb --update sync --csv" \
  -n numpy "$reference capacity 1000 10:200:10 10 0.1"

echo "== 2. map: 20 neurons, 3 patterns, hebb, async"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/map.json" \
  -n hopfield "$hopfield map --patterns bench/map20.cells --json" \
  -n numpy "$reference map bench/map20.cells"

for rule in hebb storkey pinv; do
  echo "== 3. learning 100 patterns of 4096 neurons: $rule"
  hyperfine --runs "$runs" --export-json "$work/learn-$rule.json" \
    -n hopfield "$hopfield recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule $rule --json" \
    -n numpy "$reference learn $rule 4096 100"
  peak=$(/usr/bin/time -f %M "$hopfield" recall --patterns "$work/learn.cells" --start 1 --max-steps 0 --rule "$rule" \
         --json 2>&1 >/dev/null | tail -n 1)
  echo "peak resident memory of hopfield, $rule, N = 4096: $((peak / 1024)) MiB"
done
