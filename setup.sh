#!/usr/bin/env bash
# Installs the Debian packages (and the pinned npm packages) that a build needs and the machine
# lacks, and nothing when all are there. What each kind of build needs is listed here once; the
# README's Quick start and .ci/run both begin with this script.
#
# usage: ./setup.sh [GROUP...]      GROUP: build (the programs), test (the native tests), sanitize,
#                                   windows, release, web, bench (bench/'s tools); none given:
#                                   build and test
# As root it installs with apt-get, through sudo where there is sudo; otherwise it prints the
# apt-get line that an administrator can run and exits with status 1 (status 2: apt-get or npm
# failed). It writes only to standard error, so that a program started after it keeps standard
# output to itself, and reads nothing from standard input, which may be meant for that program.
set -u
cd "${BASH_SOURCE[0]%/*}" || exit 2

# Files are looked for under SETUP_ROOT (empty: the machine's own /), so that the tests can point
# the script at a tree of their own.
root=${SETUP_ROOT:-}
missing=()
npm_packages=  # set by the web group
has_file() { [ -e "$root$2" ] || missing+=("$1"); }                       # has_file PACKAGE PATH
has_command() { command -v "$2" > /dev/null || missing+=("$1"); }  # has_command PACKAGE NAME

need_build() {
  has_command cmake cmake
  has_command make make
  has_command g++ g++
  # hopfield's header-only libraries: options, linear algebra, JSON, the random generator
  has_file libcli11-dev /usr/include/CLI/CLI.hpp
  has_file libeigen3-dev /usr/include/eigen3/Eigen/Dense
  has_file nlohmann-json3-dev /usr/include/nlohmann/json.hpp
  has_file libpcg-cpp-dev /usr/include/pcg_random.hpp
  # the Python module: its bindings, Python's headers, and numpy, which its arrays are
  has_file pybind11-dev /usr/include/pybind11/pybind11.h
  has_file python3-dev /usr/bin/python3-config
  has_file python3-numpy /usr/lib/python3/dist-packages/numpy/__init__.py
}
need_test() {
  has_file libgtest-dev /usr/include/gtest/gtest.h
  has_command man-db man  # the manual pages are checked by rendering them
  # the Python module's tests, its progress bar, its tables as data frames, the notebook, run
  # cell by cell with its plots, and capacity and phase across a Dask cluster of local processes
  local module
  for module in pytest tqdm pandas matplotlib nbclient ipykernel distributed; do
    has_file "python3-$module" "/usr/lib/python3/dist-packages/$module/__init__.py"
  done
}
need_sanitize() {
  if command -v clang++ > /dev/null; then  # the sanitizer and libFuzzer runtimes come apart
    has_file libclang-rt-dev "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)"
  else
    missing+=(clang libclang-rt-dev)
  fi
}
need_windows() {
  has_command g++-mingw-w64-x86-64 x86_64-w64-mingw32-g++-posix
  [ -e "$root/usr/lib/wine/wine64" ] || has_command wine64 wine64
}
need_release() {
  has_command dpkg-dev dpkg-shlibdeps  # the .deb's dependencies
  has_command file file                # cpack's .deb generator uses it
  has_command lintian lintian
  # pip's install of the Python module: a virtual environment, and setuptools to build it
  has_file python3-venv /usr/share/doc/python3-venv
  has_file python3-setuptools /usr/lib/python3/dist-packages/setuptools/__init__.py
}
need_web() {
  has_command emscripten emcc
  has_file chromium /usr/bin/chromium
  has_command nodejs node
  has_command npm npm
}
need_bench() {
  has_command hyperfine hyperfine
  has_command valgrind valgrind  # callgrind's instruction counts
  # numpy's side of the comparisons runs on OpenBLAS, as numpy users have it
  has_file libopenblas0-pthread /usr/lib/x86_64-linux-gnu/openblas-pthread/libblas.so.3
}

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)
for group in "${groups[@]}"; do
  case $group in
    build | test | sanitize | windows | release | bench) "need_$group" ;;
    web) need_web; npm_packages=1 ;;
    *) echo "setup.sh: no group named $group (build, test, sanitize, windows, release, web, bench)" >&2; exit 2 ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    as_root=()
  elif command -v sudo > /dev/null; then
    as_root=(sudo)
  else
    echo "setup.sh: missing Debian packages; installing them needs root or sudo. As root, run:" >&2
    echo "apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "setup.sh: installing ${missing[*]}" >&2
  # A fresh machine may have no package lists yet, or old ones.
  apt-cache show "${missing[@]}" > /dev/null 2>&1 || "${as_root[@]}" apt-get update -qq < /dev/null >&2 ||
    { echo "setup.sh: apt-get update failed" >&2; exit 2; }
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" < /dev/null >&2 ||
    { echo "setup.sh: apt-get install failed" >&2; exit 2; }
fi

# The browser tests' two npm packages, pinned in package-lock.json; neither downloads a browser.
if [ -n "$npm_packages" ] && { [ ! -d node_modules/puppeteer-core ] || [ ! -d node_modules/axe-core ]; }; then
  echo "setup.sh: npm ci" >&2
  npm ci --no-audit --no-fund < /dev/null >&2 || { echo "setup.sh: npm ci failed" >&2; exit 2; }
fi
exit 0
