#!/usr/bin/env bash
# Two builds of hopfield side by side on bench/hopfield.sh's rows (hopfield's own commands): A and
# B take turns, a round at a time (hyperfine, one run of each a round, the order swapped every
# round), so that whatever else the machine does falls on both alike. Prints each row's median
# time for A and B and B / A. For a change that should cost nothing (a move of files, a table of
# functions in place of a switch): every ratio near 1.
# usage: bench/ab.sh HOPFIELD_A HOPFIELD_B [ROUNDS]      (ROUNDS: default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
a=$(realpath "$1") b=$(realpath "$2") rounds=${3:-5}
command -v hyperfine > /dev/null || { echo "missing: hyperfine (apt-get install hyperfine)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 100 random patterns of 64 x 64, as bench/hopfield.sh draws them.
/usr/bin/python3 - "$work/learn.cells" <<'PY'
import sys, numpy as np
x = np.random.default_rng(1).integers(0, 2, size=(100, 64, 64))
with open(sys.argv[1], "w") as f:
    f.write("\n".join("\n".join("".join("O" if v else "." for v in row) for row in p) + "\n" for p in x))
PY
rows=(
  "1 capacity N 1000 sync|capacity --neurons 1000 --count 10:200:10 --trials 10 --noise 0.1 --rule hebb --update sync --csv"
  "2 map of 20 neurons|map --patterns bench/map20.cells --json"
  "3 capacity N 400 async|capacity --neurons 400 --count 1:80 --trials 20 --noise 0.1 --rule hebb --update async --csv"
  "4 learn hebb 4096|recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule hebb --json"
  "4 learn storkey 4096|recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule storkey --json"
  "4 learn pinv 4096|recall --patterns $work/learn.cells --start 1 --max-steps 0 --rule pinv --json"
  "5 capacity N 1024 async|capacity --neurons 1024 --count 1:200 --trials 20 --noise 0.1 --rule hebb --update async --csv"
  "5 capacity N 1024 random|capacity --neurons 1024 --count 1:200 --trials 20 --noise 0.1 --rule hebb --update random --csv"
  "5 capacity N 1024 sync|capacity --neurons 1024 --count 1:200 --trials 20 --noise 0.1 --rule hebb --update sync --csv"
  "6 capacity N 10000 800 sync|capacity --neurons 10000 --count 800:800 --trials 1 --noise 0.1 --rule hebb --update sync --csv"
  "7 sequence capacity N 1000|capacity --neurons 1000 --count 10:400:10 --trials 10 --rule sequence --csv"
  "8 sparse capacity N 2000|capacity --rule covariance --activity 0.05 --neurons 2000 --count 100:1200:100 --trials 5 --csv"
)
printf '%-32s %10s %10s %8s\n' row "A (s)" "B (s)" "B / A"
for row in "${rows[@]}"; do
  name=${row%%|*} args=${row#*|}
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then first=("$a" A) second=("$b" B); else first=("$b" B) second=("$a" A); fi
    hyperfine --runs 1 --export-json "$work/$r.json" -n "${first[1]}" "${first[0]} $args" -n "${second[1]}" "${second[0]} $args" > /dev/null
  done
  /usr/bin/python3 - "$name" "$work" "$rounds" <<'PY'
import json, statistics, sys
name, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = {"A": [], "B": []}
for r in range(rounds):
    for result in json.load(open(f"{work}/{r}.json"))["results"]:
        times[result["command"]].extend(result["times"])
a, b = statistics.median(times["A"]), statistics.median(times["B"])
print(f"{name:32s} {a:10.3f} {b:10.3f} {b / a:8.3f}")
PY
done
