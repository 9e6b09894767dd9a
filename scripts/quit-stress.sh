#!/usr/bin/env bash
# Runs the real player many times on test games whose scripts destroy objects from the engine's
# callbacks, several players at once, and counts how the runs end: exit codes, crashes ("**** Crash!"
# in a log or a signal), crash folders and runs that had to be killed. Not a CI test: whether a fault
# of timing shows depends on the machine's load.
#
#   scripts/quit-stress.sh [--runs N] [--jobs J] [--build DIR] [--games LIST] [--timeout S]
#                          [--out DIR] [--player-args "ARGS"] [--keep]
#
#   --runs N          players started in all (default 500), shared round-robin over the games
#   --jobs J          players at once (default 4; the machine is shared, keep it at 6 or less)
#   --build DIR       the build tree whose Demo folder and DemoGame are run (default build)
#   --games LIST      comma-separated, each "name" of `DemoGame --list` or "lifetime-probe" (the demo
#                     with -lifetime-probe); a name may repeat to weigh it
#                     (default lifetime-probe,lifetime-probe,script-events,gui,effects)
#   --timeout S       seconds before a run is killed and counted as hung (default 120)
#   --out DIR         where the games, logs and results go (default a new folder under /tmp)
#   --player-args A   more player arguments for every run (e.g. "-force-gfx-direct")
#   --keep            keep the game copies afterwards (the logs of failed runs are always kept)
#
# Every run is headless (no DISPLAY), on the player's default device (the threaded GL core device),
# with its home, preferences and temporary folder its own. The exit status is 0 when every run exited
# 0 with no crash and no crash folder, else 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=500
jobs=4
build=build
games=lifetime-probe,lifetime-probe,script-events,gui,effects
timeout=120
out=
player_args=
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --player-args) player_args=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "quit-stress.sh: unknown argument $1" >&2; sed -n '7,8p' "$0" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
demo=$build/Demo
tool=$build/bin/DemoGame
# The sanitizer trees run the plain tree's demo tool (it only writes data).
[ -x "$tool" ] || tool=$root/build/bin/DemoGame
[ -x "$demo/Demo" ] || { echo "quit-stress.sh: no player at $demo/Demo (build the DemoGameFolder target)" >&2; exit 2; }
[ -x "$tool" ] || { echo "quit-stress.sh: no demo tool at $tool" >&2; exit 2; }
[ "$jobs" -ge 1 ] && [ "$runs" -ge 1 ] || { echo "quit-stress.sh: --runs and --jobs must be 1 or more" >&2; exit 2; }
[ -n "$out" ] || out=$(mktemp -d /tmp/quit-stress.XXXXXX)
mkdir -p "$out/games" "$out/failed"
IFS=, read -r -a rotation <<<"$games"
[ ${#rotation[@]} -ge 1 ] || { echo "quit-stress.sh: no games" >&2; exit 2; }

# What each kind of run plays: the game written into the folder and the player's arguments.
game_of() { [ "$1" = lifetime-probe ] && echo demo || echo "$1"; }
args_of() {
  case "$1" in
    lifetime-probe) echo "-frames 600 -lifetime-probe" ;;
    *) echo "-frames 40" ;;
  esac
}

# One copy of each game per slot: a slot runs one player at a time, so its log, preferences and
# crash folders are its own.
unique=$(printf '%s\n' "${rotation[@]}" | sort -u)
for kind in $unique; do
  game=$(game_of "$kind")
  base=$out/games/$kind.0
  if [ ! -d "$base" ]; then
    cp -a "$demo" "$base"
    if [ "$game" != demo ]; then
      "$tool" "$base/Demo_Data" --game "$game" >"$out/games/$kind.tool.txt" 2>&1 ||
        { echo "quit-stress.sh: DemoGame --game $game failed:" >&2; tail -5 "$out/games/$kind.tool.txt" >&2; exit 2; }
    fi
  fi
  for ((slot = 1; slot < jobs; ++slot)); do
    [ -d "$out/games/$kind.$slot" ] || cp -a "$base" "$out/games/$kind.$slot"
  done
done

# One line per run: run number, kind, exit code, crash lines in its log, crash folders, seconds.
run_slot() {
  local slot=$1 i kind folder log status crashes folders started
  for ((i = slot; i < runs; i += jobs)); do
    kind=${rotation[$((i % ${#rotation[@]}))]}
    folder=$out/games/$kind.$slot
    log=$out/run.$slot.log
    rm -rf "$folder/home" "$folder/tmp" "$folder/Demo_Data/output_log.txt"
    mkdir -p "$folder/home" "$folder/tmp"
    started=$(date +%s.%N)
    set +e
    # shellcheck disable=SC2046
    (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$folder/home" XDG_CONFIG_HOME="$folder/home" \
       TMPDIR="$folder/tmp" QORVA_NO_MESSAGE_BOXES=1 timeout -s KILL "$timeout" ./Demo -no-dialogs \
       $(args_of "$kind") $player_args) >"$log" 2>&1
    status=$?
    set -e
    [ -f "$folder/Demo_Data/output_log.txt" ] && cat "$folder/Demo_Data/output_log.txt" >>"$log"
    crashes=$(grep -c -e '\*\*\*\* Crash!' -e 'Crash!!!' "$log" || true)
    # The report's folder: "Crash_<time>" beside the player, or a folder of its own in TMPDIR.
    folders=$(( $(find "$folder" -maxdepth 1 -name 'Crash_*' -type d | wc -l) +
                $(find "$folder/tmp" -mindepth 2 -maxdepth 2 \( -name crash.dmp -o -name error.log \) -printf '%h\n' | sort -u | wc -l) ))
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$folders" -ne 0 ]; then
      mkdir -p "$out/failed/$i"
      cp "$log" "$out/failed/$i/log.txt"
      find "$folder" -maxdepth 1 -name 'Crash_*' -type d -exec mv {} "$out/failed/$i/" \; 2>/dev/null || true
      [ -z "$(ls -A "$folder/tmp")" ] || cp -a "$folder/tmp" "$out/failed/$i/tmp"
    fi
    printf '%d %s %d %d %d %.1f\n' "$i" "$kind" "$status" "$crashes" "$folders" \
      "$(echo "$(date +%s.%N) - $started" | bc)" >>"$out/results.$slot.txt"
  done
}

echo "quit-stress.sh: $runs runs of ${rotation[*]}, $jobs at once, into $out (load $(cut -d' ' -f1-3 /proc/loadavg))"
pids=()
for ((slot = 0; slot < jobs; ++slot)); do
  : >"$out/results.$slot.txt"
  run_slot "$slot" 2>>"$out/shell-messages.txt" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
sort -n "$out"/results.*.txt >"$out/results.txt"
rm -f "$out"/results.*.txt "$out"/run.*.log

awk -v timeout="$timeout" '
  { ++n; ++per[$2]; exits[$3]++
    if ($3 != 0 || $4 != 0 || $5 != 0) ++bad[$2]
    if ($4 != 0 || ($3 >= 128 && $3 != 137)) ++crashed
    if ($3 == 137) ++hung
    folders += $5; seconds += $6 }
  END {
    printf "runs: %d (", n; sep = ""
    for (k in per) { printf "%s%s %d, %d failed", sep, k, per[k], bad[k] + 0; sep = "; " }
    printf ")\n"
    printf "crashes: %d\ncrash folders: %d\nkilled after %ds (hung): %d\nexit codes:", crashed + 0, folders + 0, timeout, hung + 0
    for (e in exits) printf " %s x%d", e, exits[e]
    printf "\nmean run: %.1f s\n", n ? seconds / n : 0 }' "$out/results.txt" | tee "$out/summary.txt"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/summary.txt"
[ "$keep" = 1 ] || rm -rf "$out/games"
echo "results: $out/results.txt; failed runs: $out/failed"
! awk '$3 != 0 || $4 != 0 || $5 != 0 { bad = 1 } END { exit !bad }' "$out/results.txt"
