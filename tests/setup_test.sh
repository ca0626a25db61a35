#!/usr/bin/env bash
# setup.sh on made-up machines: a folder of files stands for /, and stand-ins for id, sudo,
# apt-cache and apt-get record what the script asked of them.
#   case: name | user (root, user, sudo) | files missing from the tree | apt-cache knows the
#         packages (yes, no) | exit status | what apt-get (or sudo) was asked, in order | last line
#         on standard error
set -u
script=$1
bash=$(command -v bash)
failed=0

cases=(
  "all present, as a user|user||yes|0||"
  "all present, as root|root||yes|0||"
  "two missing, as root|root|/usr/include/CLI/CLI.hpp /usr/include/pcg_random.hpp|yes|0|apt-get install -y -qq libcli11-dev libpcg-cpp-dev|setup.sh: installing libcli11-dev libpcg-cpp-dev"
  "missing, as root, no package lists yet|root|/usr/include/eigen3/Eigen/Dense|no|0|apt-get update -qq;apt-get install -y -qq libeigen3-dev|setup.sh: installing libeigen3-dev"
  "missing, as a user with sudo|sudo|/usr/include/gtest/gtest.h|yes|0|sudo apt-get install -y -qq libgtest-dev|setup.sh: installing libgtest-dev"
  "missing, as a user without sudo|user|/usr/include/nlohmann/json.hpp /usr/include/CLI/CLI.hpp|yes|1||apt-get install -y libcli11-dev nlohmann-json3-dev"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name user absent known want_status want_calls want_last <<< "$row"
  work=$(mktemp -d)
  mkdir -p "$work/root" "$work/bin"
  for path in /usr/include/CLI/CLI.hpp /usr/include/eigen3/Eigen/Dense /usr/include/nlohmann/json.hpp \
              /usr/include/pcg_random.hpp /usr/include/gtest/gtest.h /usr/include/pybind11/pybind11.h \
              /usr/bin/python3-config /usr/lib/python3/dist-packages/{numpy,pytest,tqdm,pandas,matplotlib,nbclient,ipykernel,distributed}/__init__.py; do
    [[ " $absent " == *" $path "* ]] && continue
    mkdir -p "$work/root${path%/*}" && touch "$work/root$path"
  done
  stub() { printf '#!%s\n%s\n' "$bash" "$2" > "$work/bin/$1" && chmod +x "$work/bin/$1"; }
  for tool in cmake make g++ man; do stub "$tool" 'exit 0'; done
  ln -s "$(command -v env)" "$work/bin/env"
  stub id "echo $([ "$user" = root ] && echo 0 || echo 1000)"
  stub apt-cache "exit $([ "$known" = yes ] && echo 0 || echo 100)"
  stub apt-get "echo \"apt-get \$*\" >> '$work/calls'"
  [ "$user" = sudo ] && stub sudo "printf 'sudo ' >> '$work/calls'; exec \"\$@\""

  SETUP_ROOT="$work/root" PATH="$work/bin" "$bash" "$script" > "$work/stdout" 2> "$work/stderr"
  status=$?
  calls=$(paste -sd ';' "$work/calls" 2> /dev/null)
  last=$(tail -n 1 "$work/stderr")
  problem=
  [ "$status" = "$want_status" ] || problem+=" exit $status, not $want_status;"
  [ "$calls" = "$want_calls" ] || problem+=" asked '$calls', not '$want_calls';"
  [ "$last" = "$want_last" ] || problem+=" said '$last', not '$want_last';"
  [ ! -s "$work/stdout" ] || problem+=" wrote on standard output;"
  if [ -n "$problem" ]; then
    echo "FAIL $name:$problem"
    failed=1
  else
    echo "ok   $name"
  fi
  rm -rf "$work"
done
exit "$failed"
