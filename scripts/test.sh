#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test: most on Qt's offscreen platform,
# those labelled "wm" (stacking, activation) on an X display with a window manager that this
# script starts for them and stops at the end.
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
# Line tables only (-g1): the sanitizers' reports name file and line, and the build takes less
# time than with the full debug information; the gold linker links the fifty sanitized programs
# in about half the time of the default one.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTP_SANITIZE=ON -DTP_WERROR=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DTP_BENCH=OFF "${launcher[@]}"
cmake --build build-test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
# A smaller quarantine of freed memory than the default 256 MiB: a use after free is still
# caught within the last 16 MiB freed, and the tests take a quarter less processor time. Ten
# frames of each allocation's and release's stack (the default keeps 30, walked at every
# allocation) still name where a reported block came from.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:malloc_context_size=10
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test

# An X server on a display number it picks free itself (several runs share a machine), with
# openbox on it; both are stopped however the script ends.
wm_pids=()
stop_wm() {
  for pid in "${wm_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${wm_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_wm EXIT
# Sets wm_display (empty when the server did not come up).
start_wm() {
  local numfile
  wm_display=""
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  wm_pids+=($!)
  for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
  local number
  number=$(tr -dc '0-9' <"$numfile")
  rm -f "$numfile"
  [ -n "$number" ] || return 0
  DISPLAY=:$number openbox --sm-disable >/dev/null 2>&1 &
  wm_pids+=($!)
  # Ready once openbox has announced itself on the root window.
  for _ in $(seq 100); do
    if DISPLAY=:$number xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      wm_display=:$number
      return 0
    fi
    sleep 0.1
  done
}

ctest --output-on-failure -j "$jobs" --timeout 600 -LE wm
start_wm
[ -n "$wm_display" ] || { echo "could not start Xvfb and openbox for the window-manager tests" >&2; exit 1; }
# One at a time: they share the one desktop, where each one's windows take the focus.
TP_WM_DISPLAY=$wm_display DISPLAY=$wm_display ctest --output-on-failure --timeout 600 -L wm
