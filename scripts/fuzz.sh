#!/usr/bin/env bash
# Builds the table driver's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a given time. Not part of the tests.
#   scripts/fuzz.sh [SECONDS] [JOBS]      defaults: 600 seconds, 1 job
# Seeds come from the fixture tables; the corpus grows in build-fuzz/corpus and
# any crashing input is kept in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-1}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTP_SANITIZE=ON -DTP_FUZZ=ON -DTP_TESTS=OFF -DTP_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" "${launcher[@]}"
cmake --build build-fuzz -j "$jobs" --target table_fuzz table_fuzz_seeds
seeds=()
[ -d tests/fixtures ] && seeds+=(tests/fixtures)
mkdir -p build-fuzz/corpus build-fuzz/crashes build-fuzz/work
build-fuzz/tools/fuzz/table_fuzz_seeds build-fuzz/corpus "${seeds[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TP_FUZZ_DIR=/dev/shm
[ -d /dev/shm ] || export TP_FUZZ_DIR=$PWD/build-fuzz/work
parallel=()
# Several jobs write their logs as fuzz-N.log in the current folder: build-fuzz.
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
corpus=$PWD/build-fuzz/corpus
cd build-fuzz
tools/fuzz/table_fuzz "$corpus" -max_total_time="$seconds" "${parallel[@]}" \
  -artifact_prefix=crashes/ -max_len=300000 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
