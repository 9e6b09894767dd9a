#!/usr/bin/env bash
# Installs the dependencies, builds the player and the demo game, and runs the demo: in a window
# when a display is there; without one, headless (the GL core device draws into an off-screen
# surface) for a fixed number of frames, and the demo's script saves the last frame as a PNG whose
# path is printed. Extra arguments go to the player (for example "-frames 120", "-batchmode" to run
# the loop without drawing, or "-nolog" to see the log on the terminal). Prints where the log is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target DemoGameFolder
DEMO="$BUILD_DIR/Demo"
LOG="$DEMO/Demo_Data/output_log.txt"
SHOT=""
args=()
if [ -z "${DISPLAY:-}" ]; then
  frames=120
  for ((i = 1; i <= $#; ++i)); do
    if [ "${!i}" = "-frames" ] && [ $i -lt $# ]; then
      next=$((i + 1))
      frames="${!next}"
    fi
  done
  SHOT="$(realpath "$DEMO")/screenshot.png"
  rm -f "$SHOT"
  args+=(-frames "$frames" -screenshot "$SHOT")
fi
status=0
"$DEMO/Demo" "${args[@]}" "$@" || status=$?
echo "Demo exited with status $status; its log is $(realpath "$LOG")"
if [ -n "$SHOT" ] && [ -f "$SHOT" ]; then
  echo "The last frame's screenshot is $SHOT"
fi
exit "$status"
