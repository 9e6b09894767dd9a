#!/usr/bin/env bash
# Writes everything the demo tool writes into one folder: the demo and every row of its table of
# games (each alternative its usage names, the words in <angle brackets> given fixed inputs), the
# empty game and the scene description. Run it with the tool before and after a change that should
# write the same bytes, then compare the two folders (`diff -r`, or `--compare` here).
#
#   scripts/demo-writes.sh <DemoGame> <out folder>
#   scripts/demo-writes.sh --compare <folder> <folder>
set -euo pipefail

if [[ "${1:-}" == "--compare" ]]; then
    [[ $# -eq 3 ]] || { echo "usage: $0 --compare <folder> <folder>" >&2; exit 2; }
    if diff -r -q "$2" "$3"; then
        echo "same: $(find "$2" -type f | wc -l) files, $(du -sb "$2" | cut -f1) bytes"
        exit 0
    fi
    exit 1
fi
[[ $# -eq 2 ]] || { echo "usage: $0 <DemoGame> <out folder> | --compare <folder> <folder>" >&2; exit 2; }
tool="$(realpath "$1")"
out="$2"
[[ ! -e "$out" ]] || { echo "$out exists" >&2; exit 2; }
mkdir -p "$out/inputs"
out="$(realpath "$out")"

# The fixed inputs: an Ogg Vorbis tone (oggenc, the same bytes for the same samples), a few bytes
# standing for MPEG frames, a base URL and a server address.
inputs="$out/inputs"
sox -D -n -r 48000 -c 1 -b 16 "$inputs/tone.wav" synth 0.25 sine 330 vol 0.7
oggenc -Q -q 4 --serial 7 -o "$inputs/tone.ogg" "$inputs/tone.wav"
sox -D -n -r 48000 -c 1 "$inputs/tone.mp3" synth 0.25 sine 330 vol 0.7
rm "$inputs/tone.wav"

given() {
    case "$1" in
        "<ogg>") echo "$inputs/tone.ogg" ;;
        "<frames>") echo "$inputs/tone.mp3" ;;
        "<base URL>") echo "http://127.0.0.1:9/base" ;;
        "<VRPN server address>") echo "Tracker0@127.0.0.1:3883" ;;
        *) echo "unknown input $1" >&2; exit 1 ;;
    esac
}

# The alternatives of the usage's first line: "[--a | --b <x> | --c --d]".
usage="$("$tool" --help | head -1)"
alternatives="${usage#*[}"
alternatives="${alternatives%]*}"
count=0
write_game() {
    local name="$1"
    shift
    mkdir -p "$out/$name"
    (cd "$out/$name" && "$tool" "$out/$name/Demo_Data" "$@" >"$out/$name.log" 2>&1) || { echo "FAIL: $name ($*)" >&2; exit 1; }
    count=$((count + 1))
}
write_game plain
IFS='|' read -r -a rows <<<"$alternatives"
for row in "${rows[@]}"; do
    row="$(echo "$row" | sed 's/^ *//; s/ *$//')"
    words=()
    name=""
    while [[ -n "$row" ]]; do
        if [[ "$row" == "<"* ]]; then
            word="${row%%>*}>"
            words+=("$(given "$word")")
        else
            word="${row%% *}"
            words+=("$word")
            name="$name${word#--}"
        fi
        row="${row#"$word"}"
        row="${row# }"
    done
    write_game "$name" "${words[@]}"
done
(cd "$out" && "$tool" --empty-game "$out/empty/Empty_Data" "Qorva Tests" "Empty" >"$out/empty.log" 2>&1)
"$tool" --scene-description "$out/scene-description.txt" >"$out/scene-description.log" 2>&1
# The logs name this folder; they are not what the tool writes.
sed -i "s|$out|<out>|g" "$out"/*.log
echo "wrote $count games, the empty game and the scene description into $out"
