#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# TP_JOBS caps the parallel compiles and test processes (each sanitized compile takes up to 1 GiB).
jobs=${TP_JOBS:-$(nproc)}
launcher=()
# A compiler cache, where the machine has one, makes a rebuild after a small change quick. Its
# preprocessor mode: the direct mode cannot see a header that appears where none was before.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_NODIRECT=1
  # Paths relative to the checkout, so that two clones (or worktrees) share cached objects.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTP_SANITIZE=ON -DTP_BENCH=OFF "${launcher[@]}"
cmake --build build-test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
ctest --output-on-failure -j "$jobs" --timeout 600
