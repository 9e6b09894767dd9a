#!/usr/bin/env bash
# Installs the dependencies, builds the player and the demo game, and runs the demo: in a window
# when a display is there, else in batch mode. Extra arguments go to the player (for example
# "-frames 120", or "-nolog" to see the log on the terminal). Prints where the log is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target DemoGameFolder
DEMO="$BUILD_DIR/Demo"
LOG="$DEMO/Demo_Data/output_log.txt"
args=()
if [ -z "${DISPLAY:-}" ]; then
  args+=(-batchmode)
fi
status=0
"$DEMO/Demo" "${args[@]}" "$@" || status=$?
echo "Demo exited with status $status; its log is $(realpath "$LOG")"
exit "$status"
