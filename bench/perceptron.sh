#!/usr/bin/env bash
# The perceptron rule's learning at N = 1,000, P = 1,500 (a load of 1.5, below Gardner's 2): the
# command (learning, then writing the 10^6 weights as JSON) beside numpy's vectorised perceptron
# (bench/reference.py perceptron: every row corrected at once, pattern by pattern), which makes
# the same corrections and so takes the same epochs to the same weights. numpy runs with
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset.
# usage: bench/perceptron.sh        RUNS=N sets hyperfine's runs (default 3)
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
# 1,500 random patterns of 25 x 40 cells, drawn once with a fixed seed.
"$python" - > "$work/patterns.cells" <<'PY'
import numpy as np
x = np.random.default_rng(1).random((1500, 25, 40)) < 0.5
for k, pattern in enumerate(x):
    print(f"!Name: p{k}")
    print("\n".join("".join("O" if on else "." for on in row) for row in pattern))
    print()
PY
"$build/bin/hopfield" recall --patterns "$work/patterns.cells" --rule perceptron --start p0 | sed -n 2p
hyperfine --runs "$runs" --style basic \
  -n "command" "$build/bin/hopfield weights --patterns $work/patterns.cells --rule perceptron --json" \
  -n "numpy" "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $python bench/reference.py perceptron $work/patterns.cells"
