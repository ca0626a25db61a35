#!/usr/bin/env bash
# Installs the .deb as a user would (dpkg -i), runs the installed recall8 with a pattern on a pipe
# and the installed hopfield on an installed example, imports the Python module with Debian's python3
# and runs it as the command, finds their manual pages, and removes the package again: nothing of it may stay behind. A trap
# removes the package on every way out. Needs root; skipped (77) without it, and when the package
# is installed already, since this test would remove it.
# usage: deb_test.sh PACKAGE_DIR E2E_DIR
set -u
packages=$1 cases=$2
deb=$(ls "$packages"/hopfield-recall_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no .deb in $packages"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
command -v dpkg >/dev/null || { echo "skipped: no dpkg"; exit 77; }
if dpkg -s hopfield-recall >/dev/null 2>&1; then
  echo "skipped: hopfield-recall is installed on this machine; this test would remove it"; exit 77
fi

work=$(mktemp -d)
trap 'dpkg -r hopfield-recall >/dev/null 2>&1; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
dpkg -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "dpkg -i failed"; exit 1; }

failed=0
env -i PATH=/usr/bin:/bin /usr/bin/recall8 < "$cases/recall8/worked_example.in" > "$work/stdout" 2> "$work/stderr"
status=$?
[ "$status" -eq 0 ] || { echo "/usr/bin/recall8 exited with $status"; failed=1; }
cmp -s "$work/stdout" "$cases/recall8/worked_example.out" || { echo "/usr/bin/recall8: wrong output"; failed=1; }
[ ! -s "$work/stderr" ] || { echo "/usr/bin/recall8 wrote on standard error:"; cat "$work/stderr"; failed=1; }
page=$(man -w recall8 2>&1)
[ "$page" = /usr/share/man/man1/recall8.1.gz ] || { echo "man -w recall8: $page"; failed=1; }
page=$(man -w hopfield 2>&1)
[ "$page" = /usr/share/man/man1/hopfield.1.gz ] || { echo "man -w hopfield: $page"; failed=1; }
env -i PATH=/usr/bin:/bin /usr/bin/hopfield recall --patterns /usr/share/hopfield-recall/examples/letters.cells \
  --start A --flip 8 --rule pinv > "$work/stdout" 2> "$work/stderr" || { echo "/usr/bin/hopfield failed"; failed=1; }
cmp -s "$work/stdout" "$cases/hopfield/letters_pinv_noisy_A.out" || { echo "/usr/bin/hopfield: wrong output"; failed=1; }
[ ! -s "$work/stderr" ] || { echo "/usr/bin/hopfield wrote on standard error:"; cat "$work/stderr"; failed=1; }
env -i PATH=/usr/bin:/bin /usr/bin/hopfield recall --patterns /usr/share/hopfield-recall/examples/handwritten-digits.pgm \
  --start 3a --hide bottom:0.5 --rule modern --beta 2 > "$work/stdout" 2> "$work/stderr" || { echo "/usr/bin/hopfield on the digits failed"; failed=1; }
cmp -s "$work/stdout" "$cases/hopfield/modern_digits_top_half.out" || { echo "/usr/bin/hopfield on the digits: wrong output"; failed=1; }
# The Python module, imported by Debian's python3 from where packages put modules: the same run.
module=$(ls /usr/lib/python3/dist-packages/hopfield/_core.cpython-*.so 2>/dev/null)
[ -n "$module" ] || { echo "not installed: the Python module in /usr/lib/python3/dist-packages"; failed=1; }
(cd "$work" && env -i PATH=/usr/bin:/bin /usr/bin/python3 -c 'import hopfield
memory = hopfield.Memory(hopfield.example("letters"), "pinv")  # the examples inside the package
run = memory.recall("A", flip=8)
print(run["end"], run["steps"], run["energy"][-1])') > "$work/python" 2>&1 || { cat "$work/python"; echo "import hopfield failed"; failed=1; }
env -i PATH=/usr/bin:/bin /usr/bin/hopfield recall --patterns /usr/share/hopfield-recall/examples/letters.cells \
  --start A --flip 8 --rule pinv --json | /usr/bin/python3 -c 'import json, sys
run = json.load(sys.stdin)
print(run["end"], run["steps"], run["energy"][-1])' > "$work/command"
cmp -s "$work/python" "$work/command" || { echo "the Python module's run is not the command's:"; cat "$work/python" "$work/command"; failed=1; }
[ -f /usr/share/hopfield-recall/examples/handwritten-digits.txt ] || { echo "not installed: the digits' attribution"; failed=1; }

for page in index.html lab.html hopfield.js; do
  [ -f "/usr/share/hopfield-recall/web/$page" ] || { echo "not installed: /usr/share/hopfield-recall/web/$page"; failed=1; }
done

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' > "$work/files"
dpkg -r hopfield-recall > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "dpkg -r failed"; exit 1; }
while read -r file; do
  [ ! -e "$file" ] || { echo "left behind after dpkg -r: $file"; failed=1; }
done < "$work/files"
[ ! -e /usr/share/doc/hopfield-recall ] || { echo "left behind after dpkg -r: /usr/share/doc/hopfield-recall"; failed=1; }
# The import above compiled the package's modules into its folder: they go with it.
[ ! -e /usr/lib/python3/dist-packages/hopfield ] || { echo "left behind after dpkg -r: /usr/lib/python3/dist-packages/hopfield"; ls -R /usr/lib/python3/dist-packages/hopfield; failed=1; }
[ "$(wc -l < "$work/files")" -ge 10 ] || { echo "the package holds too few files:"; cat "$work/files"; failed=1; }
exit "$failed"
