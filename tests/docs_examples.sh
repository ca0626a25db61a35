#!/usr/bin/env bash
# Runs the hopfield commands that the README and the docs pages show, as a reader would copy
# them: every line of a ```sh block that starts with `hopfield` or `build/bin/hopfield`, run from
# the top of the source tree with the built program. Each must exit 0; where a ```text block
# follows the command's block and leaves nothing out (no `...` line), the run must print exactly
# that text, so that a figure on the page is the program's own.
# usage: docs_examples.sh HOPFIELD SOURCE_DIR PAGE...
set -u
hopfield=$1 top=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$top" || exit 1

failed=0
for page in "$@"; do
  rm -f "$work"/command_* "$work"/output_*
  # command_N holds the Nth command; output_N the text block right after its block, if any.
  awk -v dir="$work" '
    /^```sh$/ { block = "sh"; commands = 0; next }
    block == "sh" && /^```$/ { block = "after"; next }
    block == "sh" {
      if ($0 ~ /^(build\/bin\/)?hopfield /) { n++; commands++; print > (dir "/command_" n); close(dir "/command_" n) }
      next
    }
    block == "after" && /^$/ { next }
    block == "after" && /^```text$/ && commands == 1 { block = "text"; printf "" > (dir "/output_" n); next }
    block == "text" && /^```$/ { block = ""; close(dir "/output_" n); next }
    block == "text" { print > (dir "/output_" n); next }
    { block = "" }
  ' "$page"
  found=0
  for command_file in "$work"/command_*; do
    [ -e "$command_file" ] || continue
    found=$((found + 1))
    command=$(cat "$command_file")
    arguments=${command#build/bin/}
    arguments=${arguments#hopfield }
    # The arguments as a shell reads them, quotes and all, handed to the built program.
    bash -c "\"\$0\" $arguments" "$hopfield" > "$work/stdout" 2> "$work/stderr"
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "$page: \`$command\` exited with $status:"; cat "$work/stderr"; failed=1; continue
    fi
    expected=${command_file/command_/output_}
    if [ -e "$expected" ] && ! grep -qx '\.\.\.' "$expected" && ! cmp -s "$work/stdout" "$expected"; then
      echo "$page: \`$command\` prints other than the page shows:"; diff "$expected" "$work/stdout"; failed=1
    fi
  done
  [ "$found" -gt 0 ] || { echo "$page: no hopfield command in a sh block"; failed=1; }
  echo "$page: $found commands"
done
exit "$failed"
