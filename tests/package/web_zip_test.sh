#!/usr/bin/env bash
# Unpacks the pages' .zip into an empty folder, as someone who downloaded it would, checks that
# both pages and every program are there, and runs hopfield's WebAssembly from it with node: the
# same output as the native command.
# usage: web_zip_test.sh ZIP E2E_DIR
set -u
zip=$1 cases=$2
[ -f "$zip" ] || { echo "no .zip: $zip"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }
folder=$(dirname "$(ls "$work"/*/lab.html 2>/dev/null | head -n 1)")

failed=0
for file in index.html lab.html style.css lab.css lab.js lab-rules.js rules.js lab-beta.js lab-phase.js lab-worker.js program.js examples.js hopfield.js recall8.js recall16.js \
            signrecall.js run.js tour.js tour-data.js; do
  [ -f "$folder/$file" ] || { echo "not in the .zip: $file"; failed=1; }
done
command -v node >/dev/null || { echo "skipped running it: no node"; exit "$failed"; }
read -r -a args < "$cases/hopfield/letters_pinv_noisy_A.args"
node "$folder/run.js" hopfield "${args[@]}" < "$cases/hopfield/letters_pinv_noisy_A.in" |
  cmp -s - "$cases/hopfield/letters_pinv_noisy_A.out" || { echo "hopfield from the .zip: wrong output"; failed=1; }
exit "$failed"
