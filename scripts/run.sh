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
# Said before the program starts, so that a start that fails (no display here: the program says
# so in one line) is not taken for a failed build. The script's exit status is the program's:
# what was asked for is the program running, so a start that fails is no success (status 1);
# the build failing ends the script before this with the build's status. To build without
# starting the board, ask for the version (`bash scripts/run.sh --version`: status 0).
echo "The program is built (build/app/tallyport); starting it on the sample data folder ($sample)."
exec build/app/tallyport -D "$sample" "$@"
