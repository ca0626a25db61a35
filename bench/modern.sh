#!/usr/bin/env bash
# One step of the continuous memory with 10,000 stored patterns of 1,024 neurons: hopfield's
# network library (bench/modern_step.cpp) beside numpy on OpenBLAS (bench/modern_step.py, float64,
# X @ softmax(beta * X.T @ xi)), each run by hyperfine with 0 and with STEPS steps; a step's cost is
# the difference of the medians divided by STEPS, so that drawing the patterns and starting python
# count for neither; then each program's own clock, the median of STEPS steps in one process.
# usage: bench/modern.sh        STEPS=N (default 200), RUNS=N hyperfine's runs (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # Debian's python, the one that python3-numpy is for
for tool in hyperfine "$python"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install hyperfine python3-numpy)"; exit 1; }
done
steps=${STEPS:-200} runs=${RUNS:-5} n=1024 p=10000

build=build-bench
work=$build/modern-work
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel 2 --target modern_step > /dev/null
mkdir -p "$work"
ours=$PWD/$build/bin/modern_step
# numpy's BLAS as Debian sets it up, without the machine's own OpenBLAS overrides.
numpy="env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $python $PWD/bench/modern_step.py"
# The figures depend on the processor and on the kernel OpenBLAS picks for it: name both.
echo "processor: $(lscpu | sed -n 's/^Model name: *//p') ($(nproc) cores)"
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" - <<'PY' 2>/dev/null || echo "numpy's BLAS: not known (is python3-threadpoolctl installed?)"
import numpy
from threadpoolctl import threadpool_info
for pool in threadpool_info():
    if pool["user_api"] == "blas":
        name, version, kernel, threads = (pool[key] for key in ("internal_api", "version", "architecture", "num_threads"))
        print(f"numpy {numpy.__version__} on {name} {version}, its {kernel} kernel, {threads} threads")
PY

hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$work/modern.json" \
  -n "hopfield 0" "$ours $n $p 0" -n "hopfield $steps" "$ours $n $p $steps" \
  -n "numpy 0" "$numpy $n $p 0" -n "numpy $steps" "$numpy $n $p $steps"

"$python" - "$work/modern.json" "$steps" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
steps = int(sys.argv[2])
step = {name: (results[f"{name} {steps}"] - results[f"{name} 0"]) / steps * 1000 for name in ("hopfield", "numpy")}
print(f"\none step, 10,000 patterns of 1,024 neurons: hopfield {step['hopfield']:.2f} ms, numpy {step['numpy']:.2f} ms "
      f"(numpy / hopfield = {step['numpy'] / step['hopfield']:.2f})")
PY
echo "each one's own clock, median of $steps steps in one process:"
echo "  hopfield: $("$ours" $n $p "$steps" 2>&1 >/dev/null)"
echo "  numpy:    $($numpy $n $p "$steps" 2>&1 >/dev/null)"
