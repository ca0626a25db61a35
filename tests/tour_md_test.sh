#!/usr/bin/env bash
# docs/tour.md followed as a learner at a terminal follows it: every shell block in order, the
# first one putting the build on PATH, in a fresh folder that holds the source's examples/ and
# build/bin/ as the top of the source tree does. Each command must succeed (a memory.cells that a
# step forgot to make, or a here-document cut short, fails here), nothing may reach standard
# error, and at least one run a step must print how it ended.
# usage: tour_md_test.sh TOUR.md BIN_DIR EXAMPLES_DIR
set -euo pipefail
tour=$1 bin=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
ln -s "$bin" "$work/build/bin"
ln -s "$examples" "$work/examples"

awk '/^```sh$/ {block = 1; next} /^```$/ {block = 0} block' "$tour" > "$work/tour.sh"
[ -s "$work/tour.sh" ] || { echo "no shell blocks in $tour"; exit 1; }
head -n 1 "$work/tour.sh" | grep -q '^export PATH=' || { echo "the first block does not put the build on PATH"; exit 1; }
cd "$work"
# PATH without any other hopfield, so that only the tour's own line can find it.
if ! env PATH=/usr/bin:/bin bash -euo pipefail tour.sh < /dev/null > out.txt 2> err.txt; then
  echo "the tour's commands failed:"; cat err.txt; tail -n 20 out.txt; exit 1
fi
[ ! -s err.txt ] || { echo "the tour's commands wrote on standard error:"; cat err.txt; exit 1; }
steps=$(grep -c '^## ' "$tour")
ends=$(grep -cE '^(fixed point|cycle of length [0-9]+) after [0-9]+ steps?' out.txt)
echo "$steps steps, $ends runs ended"
[ "$ends" -ge "$steps" ] || { echo "fewer runs ended than there are steps"; exit 1; }
