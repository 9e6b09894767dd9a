#!/usr/bin/env bash
# Installs the dependencies, builds the player and the demo game, and runs the demo: in a window
# when a display is there; without one, headless (the GL core device draws into an off-screen
# surface) for a fixed number of frames, and the demo's script saves the last frame as a PNG whose
# path is printed. Extra arguments go to the player (for example "-frames 120", "-batchmode" to run
# the loop without drawing, or "-nolog" to see the log on the terminal). Prints where the log is.
#
#   scripts/demo.sh [--game <name>] [player arguments]   "--game" makes and runs that test game
#   scripts/demo.sh --list                               the test games: name and one line each
#
# A test game is written into "<build>/Games/<name>" (a copy of the demo, its data rewritten by the
# demo tool); every game quits after "-frames N" and takes "-capture-framerate R" for a fixed clock.
set -euo pipefail
cd "$(dirname "$0")/.."
GAME=""
LIST=""
if [ "${1:-}" = "--list" ]; then
  LIST=1
  shift
elif [ "${1:-}" = "--game" ]; then
  if [ $# -lt 2 ]; then
    echo "usage: scripts/demo.sh [--game <name>] [player arguments] | --list" >&2
    exit 2
  fi
  GAME="$2"
  shift 2
fi
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target DemoGameFolder
if [ -n "$LIST" ]; then
  exec "$BUILD_DIR/bin/DemoGame" --list
fi
DEMO="$BUILD_DIR/Demo"
if [ -n "$GAME" ]; then
  GAMES="$BUILD_DIR/Games"
  mkdir -p "$GAMES"
  rm -rf "${GAMES:?}/$GAME.new"
  cp -a "$DEMO" "$GAMES/$GAME.new"
  if ! "$BUILD_DIR/bin/DemoGame" "$GAMES/$GAME.new/Demo_Data" --game "$GAME"; then
    rm -rf "${GAMES:?}/$GAME.new"
    echo "No test game '$GAME'; scripts/demo.sh --list names them." >&2
    exit 2
  fi
  rm -rf "${GAMES:?}/$GAME"
  mv "$GAMES/$GAME.new" "$GAMES/$GAME"
  DEMO="$GAMES/$GAME"
fi
LOG="$DEMO/Demo_Data/output_log.txt"
SHOT=""
args=()
# The horde game logs the pairs the world keeps every 50 steps and ends itself after its waves.
if [ "$GAME" = horde ]; then
  args+=(-physics-pair-log 50)
fi
if [ -z "${DISPLAY:-}" ]; then
  frames=120
  if [ "$GAME" = horde ]; then
    frames=1000000
  fi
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
echo "${GAME:-Demo} exited with status $status; its log is $(realpath "$LOG")"
if [ -n "$SHOT" ] && [ -f "$SHOT" ]; then
  echo "The last frame's screenshot is $SHOT"
fi
exit "$status"
