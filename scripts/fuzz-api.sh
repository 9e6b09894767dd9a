#!/usr/bin/env bash
# The whole script-API walk: every public member of the engine assembly, inside the real player, on
# the demo and on every test game the demo tool writes (scripts/fuzz_api.py --games all). Builds the
# player, the demo and the walk's assembly first. Extra arguments go to fuzz_api.py (for example
# "--jobs 2", "--keep DIR" to keep the logs and crash folders of findings, "--json FILE", or
# "--games demo,--physics" for some games only). It calls instance members on the games' own
# objects too ("--scene"); a member quiet for 60 s is a hang. Members skipped on purpose are in
# scripts/api-fuzz-skip.txt; while members crash in many games, "--skip scripts/api-fuzz-skip.txt
# --skip scripts/api-fuzz-pending.txt" leaves out those known (each crash costs a restart in every
# game). Each player may take 8 GB of address space (a member asking for more fails inside it), so
# that three players at their largest stay within a 24 GB machine's memory. Exits 1 when any run
# crashed, aborted, hung or left a crash folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target DemoGameFolder QorvaApiFuzz DemoGame
exec python3 scripts/fuzz_api.py --build "$BUILD_DIR" --games all --scene --stall-seconds 60 --jobs "${QORVA_FUZZ_JOBS:-3}" --memory-limit-gb 8 "$@"
