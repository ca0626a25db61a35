#!/usr/bin/env bash
# Where hopfield meets its operating system: standard output that cannot be written (a full disk:
# /dev/full) is a failure said at once (help, the version and a subcommand's help exit 1 with one
# line, and a long run that streams its states stops at the first write that fails instead of
# running to its end); a folder given as a pattern file says why it cannot be read; a run whose
# states outgrow memory after the first of them were written ends what it wrote, so that it still
# reads as a whole.
# usage: os_edges_test.sh HOPFIELD EXAMPLES
set -u
hopfield=$1
cd "$2" || exit 1
[ -w /dev/full ] || { echo "no /dev/full here"; exit 77; }
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# expect STATUS MESSAGE OUTPUT ARGS...: hopfield ARGS with standard output to OUTPUT ends within 10 s
# with STATUS and MESSAGE alone on standard error.
expect() {
  local status=$1 message=$2 output=$3 got
  shift 3
  timeout 10 "$hopfield" "$@" > "$output" 2> "$err"
  got=$?
  if [ "$got" -ne "$status" ] || [ "$(cat "$err")" != "$message" ]; then
    echo "FAIL: hopfield $* > $output: status $got, $(cat "$err")"
    failed=1
  else
    echo "as expected: hopfield $* > $output"
  fi
}
full="hopfield: cannot write standard output"
expect 1 "$full" /dev/full --help
expect 1 "$full" /dev/full --version
expect 1 "$full" /dev/full help recall
expect 1 "$full" /dev/full recall --help
# A million noisy steps would take minutes; the first buffer that cannot be written ends it.
expect 1 "$full" /dev/full recall --patterns letters.cells --start A --temperature 0.5 --max-steps 1000000
expect 1 "$full" /dev/full recall --patterns letters.cells --start A --temperature 0.5 --max-steps 1000000 --json
# A folder opens on POSIX systems, and then cannot be read.
expect 1 "hopfield: cannot read .: Is a directory" /dev/null recall --patterns . --start A

# Two random patterns of 256 x 256 held for 2,000 steps each: every state is kept to find a
# cycle, 64 KiB each, and 200 MB of address space runs out a few hundred steps in.
[ -n "${UNDER_SANITIZERS:-}" ] && exit "$failed"
cells=$(mktemp)
awk 'BEGIN { srand(1); for (p = 0; p < 2; p++) { print "!Name: " (p ? "B" : "A"); for (r = 0; r < 256; r++) {
       line = ""; for (c = 0; c < 256; c++) line = line (rand() < 0.5 ? "O" : "."); print line } print "" } }' > "$cells"
ends=$( (ulimit -v 200000; timeout 60 "$hopfield" recall --patterns "$cells" --start A --sequence 2 --delay 2000 --update sync \
          --max-steps 5000 --json 2> "$err" | tail -c 40; exit "${PIPESTATUS[0]}") )
got=$?
rm -f "$cells"
if [ "$got" -ne 3 ] || [ "$(cat "$err")" != "hopfield: this machine ran out of memory; take fewer neurons or patterns" ] ||
   [[ "$ends" != *'],"end":"out of memory"}' ]]; then
  echo "FAIL: a streamed run out of memory: status $got, $(cat "$err"), ends ...$ends"
  failed=1
else
  echo "as expected: a streamed run out of memory ends its document: ...$ends"
fi
exit "$failed"
