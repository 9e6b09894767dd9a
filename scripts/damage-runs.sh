#!/usr/bin/env bash
# The player damage test at length: runs the real player on copies of the demo with one data file
# damaged per run (Tools/DemoGame/Tests/damage_runs.py; CTest makes 40 of these runs).
#
#   scripts/damage-runs.sh [runs (default 2000)] [seed (default 1)] [jobs (default 3)] [build dir (default build)]
#
# QORVA_DAMAGE_FILES (names below Demo_Data, separated by spaces) damages only those files.
# QORVA_DAMAGE_GAMES=all damages the demo tool's test games instead (every option of the tool, each
# written once; run i damages game i modulo their number, each game's files in turn); a number
# takes that many games, seeded; QORVA_DAMAGE_GAME (options of the tool, separated by spaces) those.
# The demo and the player's libraries are copied first, so the build may change meanwhile. Failed
# runs are kept (with their damaged files and logs) in $QORVA_DAMAGE_KEEP (default
# /tmp/qorva-damage-kept); each failure prints the command that repeats it.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-2000}"
SEED="${2:-1}"
JOBS="${3:-3}"
BUILD_DIR="${4:-build}"
KEEP="${QORVA_DAMAGE_KEEP:-/tmp/qorva-damage-kept}"
if [ ! -x "$BUILD_DIR/Demo/Demo" ]; then
  echo "no demo in $BUILD_DIR/Demo: build the tree first"
  exit 2
fi
snapshot=$(mktemp -d)
trap 'rm -rf "$snapshot"' EXIT
cp -r "$BUILD_DIR/Demo" "$snapshot/Demo"
mkdir -p "$snapshot/lib" "$snapshot/scratch" "$KEEP"
cp "$BUILD_DIR"/lib/*.so "$snapshot/lib/"
GAME_OPTIONS=()
if [ -n "${QORVA_DAMAGE_GAMES:-}${QORVA_DAMAGE_GAME:-}" ]; then
  cp "$BUILD_DIR/bin/DemoGame" "$snapshot/DemoGame"
  GAME_OPTIONS=(--tool "$snapshot/DemoGame" --games "$([ "${QORVA_DAMAGE_GAMES:-all}" = all ] && echo 0 || echo "$QORVA_DAMAGE_GAMES")")
  for game in ${QORVA_DAMAGE_GAME:-}; do GAME_OPTIONS+=("--game=$game"); done
fi
# The player finds its libraries on the search path before its own run path.
LD_LIBRARY_PATH="$snapshot/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  python3 Tools/DemoGame/Tests/damage_runs.py --demo "$snapshot/Demo" --runs "$RUNS" --seed "$SEED" --jobs "$JOBS" \
  --scratch "$snapshot/scratch" --keep "$KEEP" ${QORVA_DAMAGE_FILES:+$(printf -- ' --file %s' $QORVA_DAMAGE_FILES)} "${GAME_OPTIONS[@]}"
