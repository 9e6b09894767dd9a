#!/usr/bin/env bash
# Runs the preferences test game many times, several rounds at once, killing the players (SIGKILL)
# at random moments while they set and save, and checks what the next start reads. Not a CI test:
# where the kills fall depends on the machine's load.
#
#   scripts/prefs-kill-stress.sh [--rounds N] [--jobs J] [--build DIR] [--out DIR] [--small-disk] [--keep]
#
#   --rounds N     rounds in all (default 200), shared over the slots
#   --jobs J       slots, each running its rounds one after another (default 4; keep it at 6 or less)
#   --build DIR    the build tree whose Demo folder and DemoGame are run (default build)
#   --out DIR      where the games, logs and results go (default a new folder under /tmp)
#   --small-disk   each slot's preference folder is a tmpfs of 400 KiB (a mount namespace of the
#                  script's own; needs root), so that the journal is compacted near a full disk
#   --keep         keep the game copies and homes afterwards (the logs of failed rounds are kept)
#
# A slot keeps its home (its store and journal) from round to round. A round starts two players on
# that one store at once, one saving every frame (-prefs-save-loop) and one setting a value every
# frame (-prefs-set-loop); once each has logged its first marker it is killed between 0.1 and 2.5 s
# later, in a random order. Then "-prefs-check" starts the game again: it must exit 0 and read the
# saves the killed run had a marker for (or the one after it, set before the kill reached its
# marker), the save slot that goes with them, the counter likewise, and log no damaged record (a
# kill tears at most a tail, which is never counted). Counted too: crash lines and folders, and
# journals larger than the 4 MB bound and a record. The exit status is 0 when every round passed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arguments=("$@")
rounds=200
jobs=4
build=build
out=
small=0
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --small-disk) small=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "prefs-kill-stress.sh: unknown argument $1" >&2; sed -n '6p' "$0" >&2; exit 2 ;;
  esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
demo=$build/Demo
tool=$build/bin/DemoGame
[ -x "$tool" ] || tool=$root/build/bin/DemoGame
[ -x "$demo/Demo" ] || { echo "prefs-kill-stress.sh: no player at $demo/Demo (build the DemoGameFolder target)" >&2; exit 2; }
[ "$jobs" -ge 1 ] && [ "$rounds" -ge 1 ] || { echo "prefs-kill-stress.sh: --rounds and --jobs must be 1 or more" >&2; exit 2; }
# The small disks are mounted in a mount namespace of the script's own, which ends with it.
if [ "$small" = 1 ] && [ -z "${PREFS_STRESS_IN_NAMESPACE:-}" ]; then
  exec env PREFS_STRESS_IN_NAMESPACE=1 unshare -m --propagation private "$0" "${arguments[@]}"
fi
[ -n "$out" ] || out=$(mktemp -d /tmp/prefs-kill-stress.XXXXXX)
mkdir -p "$out/failed"

base=$out/game.0
cp -a "$demo" "$base"
"$tool" "$base/Demo_Data" --prefs-game >"$out/tool.txt" 2>&1 || { echo "prefs-kill-stress.sh: DemoGame --prefs-game failed" >&2; exit 2; }
for ((slot = 0; slot < jobs; ++slot)); do
  [ -d "$out/game.$slot" ] || cp -a "$base" "$out/game.$slot"
  mkdir -p "$out/home.$slot/.config/qorva" "$out/tmp.$slot"
  if [ "$small" = 1 ]; then
    mount -t tmpfs -o size=400k tmpfs "$out/home.$slot/.config/qorva"
  fi
done

# Starts the game of `slot` in the background with the arguments after the log's path; its pid in $player.
start_player() {
  local slot=$1 log=$2; shift 2
  (cd "$out/game.$slot" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$out/home.$slot" XDG_CONFIG_HOME="$out/home.$slot/.config" \
     TMPDIR="$out/tmp.$slot" QORVA_NO_MESSAGE_BOXES=1 ./Demo -batchmode -no-dialogs "$@" -logFile "$log") >/dev/null 2>&1 &
  player=$!
}

# Waits (at most 60 s) until the log holds "DemoPrefsProbe: <word> ".
wait_for_marker() {
  local log=$1 word=$2 tick
  for ((tick = 0; tick < 1200; ++tick)); do
    grep -q "DemoPrefsProbe: $word " "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

last_marker() { grep -o "DemoPrefsProbe: $2 [0-9]*$" "$1" 2>/dev/null | tail -1 | awk '{ print $3 + 0 }'; }

# One line per round: round, slot, check status, saves ok, counter ok, damage lines, crash lines,
# crash folders, the journal's bytes as the killed players left it, last saved, last set, stored
# saves, stored counter.
run_slot() {
  local slot=$1 i dir savePid setPid first second saved set status line savesOk counterOk damage crashes folders journal
  local storedSaves storedSlot storedCounter
  for ((i = slot; i < rounds; i += jobs)); do
    dir=$out/round.$slot
    rm -rf "$dir"
    mkdir -p "$dir"
    start_player "$slot" "$dir/save.log" -frames 2000000000 -prefs-save-loop
    savePid=$player
    start_player "$slot" "$dir/set.log" -frames 2000000000 -prefs-set-loop
    setPid=$player
    wait_for_marker "$dir/save.log" saved || true
    wait_for_marker "$dir/set.log" set || true
    if [ $((RANDOM % 2)) = 0 ]; then first=$savePid second=$setPid; else first=$setPid second=$savePid; fi
    sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.1 + (r % 2400) / 1000 }')"
    kill -KILL "$first" 2>/dev/null || true
    sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", (r % 1000) / 1000 }')"
    kill -KILL "$second" 2>/dev/null || true
    wait "$savePid" 2>/dev/null || true
    wait "$setPid" 2>/dev/null || true
    saved=$(last_marker "$dir/save.log" saved)
    set=$(last_marker "$dir/set.log" set)
    journal=$(stat -c %s "$out/home.$slot/.config/qorva/HKEY_CURRENT_USER.reg.journal" 2>/dev/null || echo 0)
    # What the kills left, kept with a failed round's logs.
    cp -a "$out/home.$slot/.config/qorva" "$dir/left" 2>/dev/null || true
    set +e
    (cd "$out/game.$slot" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$out/home.$slot" XDG_CONFIG_HOME="$out/home.$slot/.config" \
       TMPDIR="$out/tmp.$slot" QORVA_NO_MESSAGE_BOXES=1 timeout -s KILL 120 ./Demo -batchmode -no-dialogs -prefs-check \
       -logFile "$dir/check.log") >/dev/null 2>&1
    status=$?
    set -e
    line=$(grep -o "DemoPrefsProbe: saves -\?[0-9]*, save slot '[^']*', counter -\?[0-9]*" "$dir/check.log" 2>/dev/null | tail -1 || true)
    storedSaves=$(sed -n "s/.*saves \(-\?[0-9]*\), .*/\1/p" <<<"$line")
    storedSlot=$(sed -n "s/.*save slot '\([^']*\)'.*/\1/p" <<<"$line")
    storedCounter=$(sed -n "s/.*counter \(-\?[0-9]*\)$/\1/p" <<<"$line")
    : "${storedSaves:=x}" "${storedCounter:=x}" "${saved:=0}" "${set:=0}"
    savesOk=0
    if [ "$storedSaves" = "$saved" ] && [ "$storedSlot" = "level $saved" ]; then savesOk=1; fi
    if [ "$storedSaves" = "$((saved + 1))" ] && { [ "$storedSlot" = "level $((saved + 1))" ] || [ "$storedSlot" = "level $saved" ]; }; then savesOk=1; fi
    counterOk=0
    if [ "$storedCounter" = "$set" ] || [ "$storedCounter" = "$((set + 1))" ]; then counterOk=1; fi
    damage=$(cat "$dir"/*.log 2>/dev/null | grep -c "damaged record" || true)
    crashes=$(cat "$dir"/*.log 2>/dev/null | grep -c -e '\*\*\*\* Crash!' -e 'Crash!!!' || true)
    folders=$(( $(find "$out/game.$slot" -maxdepth 1 -name 'Crash_*' -type d | wc -l) +
                $(find "$out/tmp.$slot" -mindepth 2 -maxdepth 2 \( -name crash.dmp -o -name error.log \) -printf '%h\n' | sort -u | wc -l) ))
    if [ "$status" -ne 0 ] || [ "$savesOk" = 0 ] || [ "$counterOk" = 0 ] || [ "$damage" -ne 0 ] || [ "$crashes" -ne 0 ] ||
       [ "$folders" -ne 0 ] || [ "$journal" -gt $(((4 << 20) + 4096)) ]; then
      cp -a "$dir" "$out/failed/$i"
      find "$out/game.$slot" -maxdepth 1 -name 'Crash_*' -type d -exec mv {} "$out/failed/$i/" \; 2>/dev/null || true
    fi
    printf '%d %d %d %d %d %d %d %d %d %s %s %s %s\n' "$i" "$slot" "$status" "$savesOk" "$counterOk" "$damage" "$crashes" "$folders" \
      "$journal" "$saved" "$set" "$storedSaves" "$storedCounter" >>"$out/results.$slot.txt"
  done
}

echo "prefs-kill-stress.sh: $rounds rounds, $jobs at once, $([ "$small" = 1 ] && echo "400 KiB tmpfs each, ")into $out (load $(cut -d' ' -f1-3 /proc/loadavg))"
pids=()
for ((slot = 0; slot < jobs; ++slot)); do
  : >"$out/results.$slot.txt"
  run_slot "$slot" 2>>"$out/shell-messages.txt" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
sort -n "$out"/results.*.txt >"$out/results.txt"
rm -f "$out"/results.*.txt

awk '
  { ++n; kills += 2
    if ($3 != 0) ++checkFailed
    if ($4 == 0) ++savesWrong
    if ($5 == 0) ++counterWrong
    damage += $6; crashes += $7; folders += $8
    if ($9 > largest) largest = $9
    if ($3 != 0 || $4 == 0 || $5 == 0 || $6 != 0 || $7 != 0 || $8 != 0 || $9 > 4198400) ++bad }
  END {
    printf "rounds: %d (%d players killed), failed: %d\n", n, kills, bad + 0
    printf "check runs not exiting 0: %d\nsaves or save slot not the last save: %d\ncounter not the last set: %d\n", checkFailed + 0, savesWrong + 0, counterWrong + 0
    printf "damaged-record lines: %d\ncrash lines: %d\ncrash folders: %d\nlargest journal a kill left: %d bytes\n", damage + 0, crashes + 0, folders + 0, largest + 0 }' \
  "$out/results.txt" | tee "$out/summary.txt"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/summary.txt"
if [ "$small" = 1 ]; then
  for ((slot = 0; slot < jobs; ++slot)); do umount "$out/home.$slot/.config/qorva" 2>/dev/null || true; done
fi
[ "$keep" = 1 ] || rm -rf "$out"/game.* "$out"/home.* "$out"/tmp.* "$out"/round.*
echo "results: $out/results.txt; failed rounds: $out/failed"
! awk '$3 != 0 || $4 == 0 || $5 == 0 || $6 != 0 || $7 != 0 || $8 != 0 || $9 > 4198400 { bad = 1 } END { exit !bad }' "$out/results.txt"
