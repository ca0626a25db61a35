#!/usr/bin/env bash
# Where hopfield meets its operating system: standard output that cannot be written (a full disk:
# /dev/full) is a failure said at once (help, the version and a subcommand's help exit 1 with one
# line, and a long run that streams its states stops at the first write that fails instead of
# running to its end); a folder given as a pattern file says why it cannot be read.
# usage: os_edges_test.sh HOPFIELD EXAMPLES
set -u
hopfield=$1
cd "$2" || exit 1
[ -w /dev/full ] || { echo "no /dev/full here"; exit 77; }
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
expect_refused() {  # expect_refused SECONDS ARGS...
  local seconds=$1 status
  shift
  timeout "$seconds" "$hopfield" "$@" > /dev/full 2> "$err"
  status=$?
  if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "hopfield: cannot write standard output" ]; then
    echo "FAIL: hopfield $* > /dev/full: status $status, $(cat "$err")"
    failed=1
  else
    echo "refused: hopfield $*"
  fi
}
expect_refused 10 --help
expect_refused 10 --version
expect_refused 10 help recall
expect_refused 10 recall --help
# A million noisy steps would take minutes; the first buffer that cannot be written ends it.
expect_refused 10 recall --patterns letters.cells --start A --temperature 0.5 --max-steps 1000000
expect_refused 10 recall --patterns letters.cells --start A --temperature 0.5 --max-steps 1000000 --json
# A folder opens on POSIX systems, and then cannot be read.
"$hopfield" recall --patterns . --start A > /dev/null 2> "$err"
status=$?
if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "hopfield: cannot read .: Is a directory" ]; then
  echo "FAIL: a folder as a pattern file: status $status, $(cat "$err")"
  failed=1
else
  echo "refused: a folder as a pattern file"
fi
exit "$failed"
