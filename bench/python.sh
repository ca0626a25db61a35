#!/usr/bin/env bash
# What a call of the Python module costs: first beside the same run of the command, the capacity
# experiment of bench/hopfield.sh (N = 1,000, 10 to 200 patterns, 10 trials, sync), run by
# hyperfine as `hopfield capacity ... --json` and as `python3 -c "hopfield.capacity(...)"`, both
# built as the README's build makes them (Release), then each one's own clock in one process, so
# that starting python and importing numpy count apart; then beside numpy, the calls a notebook
# makes (bench/python_calls.py), numpy run with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset and
# the kernel OpenBLAS then takes named.
# usage: bench/python.sh        RUNS=N sets hyperfine's runs (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # Debian's python, the one the module is built for
command -v hyperfine >/dev/null || { echo "missing: hyperfine (apt-get install hyperfine)"; exit 1; }
runs=${RUNS:-5}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel --target hopfield hopfield_python > /dev/null
[ -f "$build"/python/hopfield/_core.cpython-*.so ] || { echo "no Python module was built (apt-get install pybind11-dev python3-dev)"; exit 1; }
export PYTHONPATH=$PWD/$build/python
options='neurons=1000, count="10:200:10", trials=10, update="sync"'
hyperfine --warmup 1 --runs "$runs" --style basic \
  -n "command" "$build/bin/hopfield capacity --neurons 1000 --count 10:200:10 --trials 10 --update sync --json" \
  -n "python" "$python -c 'import hopfield; hopfield.capacity($options)'" \
  -n "python, import alone" "$python -c 'import hopfield'"
"$python" - "$options" <<'PY'
import statistics, subprocess, sys, time
import hopfield
options = eval(f"dict({sys.argv[1]})")
def clock(run):
    times = []
    for _ in range(3):
        start = time.perf_counter(); run(); times.append(time.perf_counter() - start)
    return statistics.median(times)
module = clock(lambda: hopfield.capacity(**options))
command = clock(lambda: subprocess.run(["build-bench/bin/hopfield", "capacity", "--neurons", "1000", "--count", "10:200:10",
                                        "--trials", "10", "--update", "sync", "--json"], check=True, capture_output=True))
print(f"\neach call, median of 3 in one python process: module {module:.3f} s, command {command:.3f} s "
      f"(module / command = {module / command:.3f})")
PY

echo
echo "== the calls a notebook makes, the module beside numpy (seconds; each side in a process of its own)"
module=$("$python" bench/python_calls.py module 2>/dev/null)
numpy=$(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" bench/python_calls.py numpy)
kernel=$(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" - <<'PY'
import ctypes, numpy
numpy.ones((64, 64)) @ numpy.ones((64, 64))
blas = sorted({line.split()[-1] for line in open("/proc/self/maps") if "blas" in line.split()[-1]})
for path in blas:  # OpenBLAS names the kernel it chose for this processor
    if hasattr(ctypes.CDLL(path), "openblas_get_corename"):
        core = ctypes.CDLL(path).openblas_get_corename
        core.restype = ctypes.c_char_p
        print(f"{path}, kernel {core().decode()}")
        break
else:
    print(", ".join(blas), "(not OpenBLAS: apt-get install libopenblas0-pthread)")
PY
)
echo "numpy's BLAS: $kernel"
"$python" - "$module" "$numpy" <<'PY'
import json, sys
module, numpy = json.loads(sys.argv[1]), json.loads(sys.argv[2])
rows = [("weights 1024", ".weights, N = 1,024, P = 102 (numpy: X.T @ X / N)"),
        ("weights 4096", ".weights, N = 4,096, P = 409"),
        ("recall 100", "recall after learning, N = 100, P = 10, sync, a call"),
        ("many sync", "recall_many, 10,000 starts, N = 1,024, P = 100, 10 % flipped, sync"),
        ("many async", "the same, async (numpy: its loop, from 50 starts, scaled)"),
        ("given many sync", "the same, sync, on Memory.from_weights of hebb's W (numpy: as above)"),
        ("pinv learning 1000 x 100", "Memory(X, 'pinv'), N = 1,000, P = 100 (numpy: X.T @ pinv(X.T))"),
        ("pinv learning 2000 x 600", "the same, N = 2,000, P = 600"),
        ("pinv learning 4000 x 1500", "the same, N = 4,000, P = 1,500"),
        ("modern many", "modern recall_many, 10,000 queries, N = 1,024, P = 100, 20 % flipped")]
print(f"{'':<72} {'module':>10} {'numpy':>10} {'numpy/module':>13}")
for key, what in rows:
    # "given many sync" has no numpy side of its own: numpy runs any W as it runs hebb's.
    theirs = numpy[key if key in numpy else "many sync"]
    print(f"{what:<72} {module[key]:>10.6f} {theirs:>10.6f} {theirs / module[key]:>13.1f}")
print(f"storkey, N = 4,096, P = 100: learning {module['storkey learning 4096']:.2f} s once, then a sync recall "
      f"{module['storkey recall 4096'] * 1000:.1f} ms")
print(f"a noisy run of 20,000 steps, N = 1,000: {module['noisy 20000 steps']:.2f} s; its peak memory "
      f"{module['noisy peak bytes'] / 2**20:.1f} MiB for {module['noisy state bytes'] / 2**20:.1f} MiB of states "
      f"({module['noisy peak bytes'] / module['noisy state bytes']:.2f} x)")
PY
