#!/usr/bin/env bash
# Builds the program and starts it on the sample data folder that the build makes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTP_TESTS=OFF
# TP_JOBS caps the parallel compiles, as in the test script (default: every core).
cmake --build build -j "${TP_JOBS:-$(nproc)}"
sample=build/app/sample-data
if [ ! -d "$sample" ]; then
  echo "The program is built (build/app/tallyport); no sample data folder exists yet."
  exit 0
fi
exec build/app/tallyport -D "$sample" "$@"
