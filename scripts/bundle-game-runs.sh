#!/usr/bin/env bash
# The bundle test game's player runs (Tools/DemoGame/Tests/BundleDemoTests.cpp) over and over,
# many at once, to catch a fault that shows once in thousands of runs (a crash at quit under load).
#
#   scripts/bundle-game-runs.sh [iterations (default 500)] [jobs (default 8)] [build dir (default build)]
#
# Each iteration has a home folder of its own (so its cache starts empty) and runs the stored,
# LZ4 and streamed LZMA scene bundles, a wrong CRC, the three forms of the hero bundle and fifty
# streaming cycles (textures and bundle leftovers made, dropped and collected). The game
# and the player's libraries are copied first, so the build may change meanwhile. A run fails when
# the player does not end with status 0 or its log lacks "DemoBundleLoader: done"; the iteration's
# folder (logs, and a core file where the shell may write one) is kept in $QORVA_BUNDLE_KEEP
# (default /var/tmp/qorva-bundle-kept). QORVA_BUNDLE_WRAP runs each player under a command
# (for example "taskset -c 2,3" to crowd them onto two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ITERATIONS="${1:-500}"
JOBS="${2:-8}"
BUILD_DIR="${3:-build}"
KEEP="${QORVA_BUNDLE_KEEP:-/var/tmp/qorva-bundle-kept}"
if [ ! -x "$BUILD_DIR/Demo/Demo" ] || [ ! -x "$BUILD_DIR/bin/DemoGame" ]; then
  echo "no demo or demo tool in $BUILD_DIR: build the tree first"
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$KEEP"
cp "$BUILD_DIR"/lib/*.so "$work/lib/"
cp -r "$BUILD_DIR/Demo" "$work/game"
export LD_LIBRARY_PATH="$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$BUILD_DIR/bin/DemoGame" "$work/game/Demo_Data" --bundle-game > "$work/tool.out" 2>&1 || { cat "$work/tool.out"; exit 1; }
B="$work/game/Bundles"
PACKER="$ROOT/Runtime/AssetBundles/Tests/Data/pack_bundle.py"
python3 "$PACKER" "$B/bundlelevel_lzma.bundle" lzma-streamed 0 "BuildPlayer-bundlelevel.sharedAssets=$B/BuildPlayer-bundlelevel.sharedAssets:4" \
  "BuildPlayer-bundlelevel=$B/BuildPlayer-bundlelevel:4" > /dev/null
python3 "$PACKER" "$B/herobundle_lzma.bundle" lzma 0 "CAB-herobundle=$B/CAB-herobundle:4" > /dev/null
python3 "$ROOT/Runtime/AssetBundles/Tests/Data/write_checker_bundle.py" "$B" -2.25 0.5 4 > /dev/null
cp "$B/bundlelevel_lz4.bundle" "$B/bundlelevel_lz4_copy.bundle"
CRC=$(awk '$1 == "lz4" { print $2 }' "$B/crc.txt")
export work KEEP CRC B
export WRAP="${QORVA_BUNDLE_WRAP:-}"

iteration() {
  local i=$1 d="$work/runs/$1" failed=0
  mkdir -p "$d/home"
  cd "$d"
  ulimit -c unlimited 2>/dev/null || true
  run() {
    local name=$1 status=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$d/home" $WRAP timeout 170 "$work/game/Demo" -batchmode "$@" \
      -logFile "$d/$name.log" > "$d/$name.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || ! grep -q "DemoBundleLoader: done" "$d/$name.log"; then
      echo "FAILED iteration $i, run $name: status $status"
      failed=1
      [ ! -f core ] || mv core "core.$name"
    fi
  }
  run stored -bundleUrl "file://$B/bundlelevel_stored.bundle"
  run cached -bundleUrl "file://$B/bundlelevel_stored.bundle"
  run lz4 -bundleUrl "file://$B/bundlelevel_lz4.bundle" -bundleCrc "$CRC"
  run lzma -bundleUrl "file://$B/bundlelevel_lzma.bundle"
  run wrongcrc -bundleUrl "file://$B/bundlelevel_lz4_copy.bundle" -bundleCrc "$((CRC ^ 1))"
  for form in stored lz4 lzma; do
    run "hero_$form" -heroBundle "$B/herobundle_$form.bundle" -heroShared "$B/heroshared.bundle" -heroManifest "$B/heromanifest.bundle" \
      -checkerBundle "$B/checker.bundle" -checkerManifest "$B/checkermanifest.bundle"
  done
  run streaming -heroBundle "$B/herobundle_lz4.bundle" -heroShared "$B/heroshared.bundle" -streamCycles 50
  if [ "$failed" -ne 0 ]; then
    rm -rf "$KEEP/iteration_$i"
    mv "$d" "$KEEP/iteration_$i"
    echo "  kept in $KEEP/iteration_$i"
  else
    rm -rf "$d"
  fi
}
export -f iteration
started=$SECONDS
seq 1 "$ITERATIONS" | xargs -P "$JOBS" -I{} bash -c 'iteration {}' > "$work/report.txt" 2>&1 || true
failures=$(grep -c '^FAILED' "$work/report.txt" || true)
cat "$work/report.txt"
echo "$ITERATIONS iterations ($((ITERATIONS * 9)) player runs), $failures failed runs, $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
