#!/usr/bin/env bash
# HOPFIELD_VECTORS as a user sets it: every set this processor runs gives the report the default
# gives, byte for byte (a capacity run, which goes through every kind of kernel), and a set it
# cannot run, or a name of none, is one line on standard error, status 2, nothing on standard output.
# usage: vectors_test.sh HOPFIELD EXAMPLES
set -u
hopfield=$1
cd "$2" || exit 1
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
fail() { echo "FAIL: $*"; failed=1; }

run() { "$hopfield" capacity --neurons 200 --count 5:40:5 --trials 2 --update sync --csv; }
expected=$(run) || fail "the default set: status $?"
for set in plain sse2 avx2 avx512 wasm; do
  out=$(HOPFIELD_VECTORS=$set run 2> "$err")
  status=$?
  if [ "$status" -eq 0 ]; then
    [ "$out" = "$expected" ] || fail "HOPFIELD_VECTORS=$set gives another report"
    echo "$set: the same report"
  else
    # A set this processor lacks: refused with one line that names the sets it has.
    [ "$status" -eq 2 ] || fail "HOPFIELD_VECTORS=$set: status $status, not 2"
    [ -z "$out" ] || fail "HOPFIELD_VECTORS=$set: wrote on standard output"
    [ "$(wc -l < "$err")" -eq 1 ] && grep -q "^hopfield: HOPFIELD_VECTORS=$set names no set of kernels that this processor runs (it runs plain" "$err" ||
      fail "HOPFIELD_VECTORS=$set: $(cat "$err")"
    echo "$set: refused"
  fi
done
out=$(HOPFIELD_VECTORS=fast "$hopfield" --version 2> "$err")
[ $? -eq 2 ] && [ -z "$out" ] && grep -q "HOPFIELD_VECTORS=fast names no set" "$err" || fail "HOPFIELD_VECTORS=fast: $(cat "$err")"
exit "$failed"
