#!/usr/bin/env bash
# Measures hopfield against the numpy version of the same experiments (bench/reference.py: the
# numpy that a learner who knows numpy would write), side by side in one hyperfine run each, and
# the peak memory of each (GNU time). numpy is Debian's python3-numpy on the BLAS that Debian's
# alternatives choose; with libopenblas0-pthread installed that is OpenBLAS, on every core. Some
# machines set OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE for older OpenBLAS builds, which slow a
# current one: the numpy commands run without them, and the kernel OpenBLAS then picks is shown
# (python3-threadpoolctl). hopfield is built as the packages build it (Release, x86-64 baseline,
# AVX2 chosen at run time), and runs on every core too.
#   1. capacity --neurons 1000 --count 10:200:10 --trials 10 --noise 0.1 --rule hebb --update sync;
#   2. map of 20 neurons (bench/map20.cells, 3 random patterns), hebb, async;
#   3. the lab's capacity plot for a 20 x 20 grid natively: N = 400, 1 to 80 patterns, 20 trials,
#      hebb, async (hopfield alone: reference.py's capacity is sync);
#   4. learning 100 random patterns of 64 x 64 = 4,096 neurons, by hebb, storkey and pinv
#      (hopfield learns, then runs 0 steps; dense and exp learn nothing: they keep the patterns).
#   5. the lab's largest grid natively: N = 32 x 32 = 1,024, 1 to 200 patterns, 20 trials, hebb,
#      async, random and sync (hopfield alone);
#   6. finite sizes at N = 10,000, sync, 1 trial: 800 and 1,600 patterns against numpy (numpy's
#      1,600 takes about 7 minutes), then the whole sweep of 200 to 2,000 patterns (hopfield alone),
#      with peak memory;
#   7. the sequence rule's capacity: N = 1,000, cycles of 10 to 400 patterns, 10 trials, sync
#      (numpy: every trial of a count at once, as stacks of matrices).
#   8. sparse memories: capacity --rule covariance --activity 0.05 --neurons 2000 --count
#      100:1200:100 --trials 5, async (numpy: every start of a trial at once; one run, about two
#      minutes), then hopfield alone, RUNS times.
# usage: bench/hopfield.sh        RUNS=N sets hyperfine's runs (default 3; numpy's capacity run
#                                 takes about 16 s)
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
reference="env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE $python $PWD/bench/reference.py"
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" - <<'PY'
try:
    import numpy, threadpoolctl
    for pool in threadpoolctl.threadpool_info():
        print("numpy", numpy.__version__, "on", pool["internal_api"], pool.get("version"), "kernel", pool.get("architecture"),
              pool["num_threads"], "threads")
except ImportError:
    print("(apt-get install python3-threadpoolctl to see which BLAS numpy runs on)")
PY
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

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
echo "peak resident memory: hopfield $(( $(peak $hopfield capacity --neurons 1000 --count 10:200:10 --trials 10 --noise 0.1 --rule hebb --update sync --csv) / 1024 )) MiB," \
     "numpy $(( $(peak $reference capacity 1000 10:200:10 10 0.1) / 1024 )) MiB"

echo "== 2. map: 20 neurons, 3 patterns, hebb, async"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/map.json" \
  -n hopfield "$hopfield map --patterns bench/map20.cells --json" \
  -n numpy "$reference map bench/map20.cells"
echo "peak resident memory: hopfield $(( $(peak $hopfield map --patterns bench/map20.cells --json) / 1024 )) MiB," \
     "numpy $(( $(peak $reference map bench/map20.cells) / 1024 )) MiB"

echo "== 3. the lab's capacity plot natively: N = 400, 1 to 80 patterns, 20 trials, hebb, async"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/lab-capacity.json" \
  -n hopfield "$hopfield capacity --neurons 400 --count 1:80 --trials 20 --noise 0.1 --rule hebb --update async --csv"

for rule in hebb storkey pinv; do
  echo "== 4. learning 100 patterns of 4096 neurons: $rule"
  hyperfine --runs "$runs" --export-json "$work/learn-$rule.json" \
    -n hopfield "$hopfield recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule $rule --json" \
    -n numpy "$reference learn $rule 4096 100"
  echo "peak resident memory, $rule, N = 4096:" \
       "hopfield $(( $(peak $hopfield recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule $rule --json) / 1024 )) MiB," \
       "numpy $(( $(peak $reference learn $rule 4096 100) / 1024 )) MiB"
done

echo "== 5. the lab's largest grid natively: N = 1024, 1 to 200 patterns, 20 trials, hebb"
for update in async random sync; do
  hyperfine --runs "$runs" --export-json "$work/grid-$update.json" \
    -n "hopfield $update" "$hopfield capacity --neurons 1024 --count 1:200 --trials 20 --noise 0.1 --rule hebb --update $update --csv"
done

echo "== 6. N = 10000, sync, 1 trial: 800 and 1600 patterns against numpy, then 200 to 2000 patterns"
for count in 800 1600; do
  hyperfine --runs 1 --export-json "$work/n10000-$count.json" \
    -n hopfield "$hopfield capacity --neurons 10000 --count $count:$count --trials 1 --noise 0.1 --rule hebb --update sync --csv" \
    -n numpy "$reference capacity 10000 $count:$count:1 1 0.1"
done
hyperfine --runs 1 --export-json "$work/n10000-sweep.json" \
  -n hopfield "$hopfield capacity --neurons 10000 --count 200:2000:200 --trials 1 --noise 0.1 --rule hebb --update sync --csv"
echo "peak resident memory, the sweep: hopfield" \
     "$(( $(peak $hopfield capacity --neurons 10000 --count 200:2000:200 --trials 1 --noise 0.1 --rule hebb --update sync --csv) / 1024 )) MiB"

echo "== 7. the sequence rule's capacity: N = 1000, cycles of 10 to 400 patterns, 10 trials, sync"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/sequence.json" \
  -n hopfield "$hopfield capacity --neurons 1000 --count 10:400:10 --trials 10 --rule sequence --csv" \
  -n numpy "$reference sequence 1000 10:400:10 10 0.1"
echo "peak resident memory: hopfield $(( $(peak $hopfield capacity --neurons 1000 --count 10:400:10 --trials 10 --rule sequence --csv) / 1024 )) MiB," \
     "numpy $(( $(peak $reference sequence 1000 10:400:10 10 0.1) / 1024 )) MiB"

echo "== 8. sparse memories: N = 2000, a = 0.05, 100 to 1200 patterns, 5 trials, covariance, async"
sparse="capacity --rule covariance --activity 0.05 --neurons 2000 --count 100:1200:100 --trials 5 --csv"
hyperfine --runs 1 --export-json "$work/sparse-numpy.json" \
  -n hopfield "$hopfield $sparse" \
  -n numpy "$reference sparse 2000 100:1200:100 5 0.1 0.05"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/sparse.json" -n hopfield "$hopfield $sparse"
echo "peak resident memory: hopfield $(( $(peak $hopfield $sparse) / 1024 )) MiB," \
     "numpy $(( $(peak $reference sparse 2000 100:1200:100 5 0.1 0.05) / 1024 )) MiB"
