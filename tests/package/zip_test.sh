#!/usr/bin/env bash
# Unpacks the Windows .zip into an empty folder and runs signrecall.exe and hopfield.exe from
# there, as someone who downloaded it would: their transcripts, with CR LF line ends, and hopfield
# on an example memory from the .zip's own examples folder; the README's docs/ pages beside it. The programs
# may import only what every Windows has, so that they run with nothing else installed.
# usage: zip_test.sh PACKAGE_DIR E2E_DIR RUNNER...
set -u
packages=$1 cases=$2
shift 2
zip=$(ls "$packages"/hopfield-recall-*-win64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "no .zip in $packages"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }
folder=$(dirname "$(ls "$work"/*/signrecall.exe 2>/dev/null | head -n 1)")

failed=0
for file in recall8.exe recall16.exe signrecall.exe hopfield.exe README.md LICENSE examples/letters.cells \
            examples/digits.cells examples/plus-minus.cells examples/recall8.cells examples/recall16.cells \
            examples/two-cycle.cells examples/handwritten-digits.pgm examples/handwritten-digits.txt; do
  [ -f "$folder/$file" ] || { echo "not in the .zip: $file"; failed=1; }
done
# The README's links to its docs/ pages hold in the unpacked folder.
pages=$(grep -o '](docs/[^)#]*\.md' "$folder/README.md" | cut -c3- | sort -u)
[ -n "$pages" ] || { echo "the .zip's README links no docs/ page"; failed=1; }
for page in $pages; do
  [ -f "$folder/$page" ] || { echo "not in the .zip: $page, which the README links"; failed=1; }
done
for exe in "$folder"/*.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | grep -viE '^(kernel32|msvcrt|advapi32|user32)\.dll$')
  [ -z "$imports" ] || { echo "$(basename "$exe") needs DLLs that Windows may lack: $imports"; failed=1; }
done
(cd "$folder" && bash "$cases/run_case.sh" --windows ./signrecall.exe "$cases/signrecall/worked_example" "$@") || failed=1
(cd "$folder" && bash "$cases/run_case.sh" --windows ./hopfield.exe "$cases/hopfield/letters_pinv_noisy_A" "$@") || failed=1
(cd "$folder" && "$@" ./hopfield.exe recall --patterns examples/letters.cells --start A --flip 8 --rule pinv |
   tr -d '\r' | cmp -s - "$cases/hopfield/letters_pinv_noisy_A.out") || { echo "hopfield.exe on examples/letters.cells: wrong output"; failed=1; }
(cd "$folder" && "$@" ./hopfield.exe recall --patterns examples/handwritten-digits.pgm --start 3a --hide bottom:0.5 --rule modern --beta 2 |
   tr -d '\r' | cmp -s - "$cases/hopfield/modern_digits_top_half.out") || { echo "hopfield.exe on the digits: wrong output"; failed=1; }
exit "$failed"
