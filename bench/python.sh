#!/usr/bin/env bash
# What a call of the Python module costs beside the same run of the command: the capacity
# experiment of bench/hopfield.sh (N = 1,000, 10 to 200 patterns, 10 trials, sync), run by
# hyperfine as `hopfield capacity ... --json` and as `python3 -c "hopfield.capacity(...)"`, both
# built as the README's build makes them (Release), then each one's own clock in one process, so
# that starting python and importing numpy count apart.
# usage: bench/python.sh        RUNS=N sets hyperfine's runs (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # Debian's python, the one the module is built for
command -v hyperfine >/dev/null || { echo "missing: hyperfine (apt-get install hyperfine)"; exit 1; }
runs=${RUNS:-5}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel --target hopfield hopfield_python > /dev/null
[ -f "$build"/python/hopfield.cpython-*.so ] || { echo "no Python module was built (apt-get install pybind11-dev python3-dev)"; exit 1; }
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
