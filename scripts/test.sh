#!/usr/bin/env bash
# Installs the dependencies, builds, runs every test (each with a time-out), runs every benchmark
# once in a smoke mode, then runs the whole suite again in one AddressSanitizer +
# UndefinedBehaviorSanitizer build (every fuzz corpus replayed there too) and the tests listed in
# scripts/sanitized-tests.txt in a ThreadSanitizer build.
#
# With CI=true the builds take the CI options (unity batches, line-only debug information, the plain
# tree at -O1): see docs/DEVELOPMENT.md for what each costs. The sanitizer trees pick their own
# optimisation level (cmake/Qorva.cmake). QORVA_TEST_JOBS overrides the parallelism (default: the
# cores this process may use, so `taskset -c 0,1` means 2).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS="${QORVA_TEST_JOBS:-$(nproc)}"
# Tests run one more at a time than there are cores: many of them wait part of their time (players
# on timers and sockets, Xvfb starting), and on two cores three at a time took a fifth less time;
# the builds likewise overlap one job's reading and linking with another's compiling.
RUN_JOBS=$(( JOBS + 1 ))
# Seconds one test may run: in the plain tree, and in the sanitizer trees (slower per test).
TIMEOUT=120
SANITIZED_TIMEOUT=360
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
START=$SECONDS
# Each stage's start is printed with the time so far; when the next one starts, the one before
# reports what it took, and the last stage ("done") prints every stage's time in a table.
STAGE_NAME=""
STAGE_START=$SECONDS
STAGE_TIMES=()
minutes() { printf '%dm%02ds' $(( $1 / 60 )) $(( $1 % 60 )); }
stage() {
  if [ -n "$STAGE_NAME" ]; then
    local took=$(( SECONDS - STAGE_START ))
    echo "== $STAGE_NAME took $(minutes "$took")"
    STAGE_TIMES+=("$(printf '%8s  %s' "$(minutes "$took")" "$STAGE_NAME")")
  fi
  STAGE_NAME="$*"
  STAGE_START=$SECONDS
  echo "== [$(minutes $(( SECONDS - START )))] $*"
  if [ "$*" = "done" ]; then
    echo "== stage times (wall clock):"
    printf '%s\n' "${STAGE_TIMES[@]}"
    printf '%8s  %s\n' "$(minutes $(( SECONDS - START )))" "total"
  fi
}

CI_OPTIONS=()
PLAIN_OPTIONS=()
if [ "${CI:-}" = "true" ]; then
  # Line tables only, written uncompressed: compressing doubles each link, and a CI tree of line
  # tables is small enough as it is.
  # lld links about three times faster than the default linker.
  # The test programs share a precompiled header of GoogleTest and the standard library (about 200
  # CPU-seconds less a tree cold, a few seconds more warm: docs/DEVELOPMENT.md).
  CI_OPTIONS=(-DQORVA_UNITY_BUILD=ON -DQORVA_DEBUG_INFO=lines -DQORVA_COMPRESS_DEBUG_SECTIONS=OFF -DQORVA_USE_LLD=ON
              -DQORVA_TEST_PCH=ON)
  # The plain tree also runs one process per test suite: a test program's start and its suite's
  # set-up cost about 45 ms, more than most tests take, and CI runs over 4,600 tests.
  # The fuzz corpora are replayed in the address tree only: a sanitized replay stops on everything a
  # plain one does (a crash, an abort, a hang) and on memory faults and undefined behaviour as well.
  PLAIN_OPTIONS=(-DQORVA_OPTIMIZE=1 -DQORVA_TEST_OPTIMIZE=0 -DQORVA_TEST_GRANULARITY=suite -DQORVA_FUZZ_REPLAYS=OFF)
fi

stage "dependencies"
scripts/install-deps.sh

# The compiler cache is shared by every checkout on the machine (no compilation names the
# checkout's path: see qorva_finish_targets), so a CI clone reuses what earlier runs and other
# checkouts compiled. This run's own hits and misses are counted in a log of its own.
# Sound clients (the players' SDL audio) keep their runtime folder in $XDG_RUNTIME_DIR; without it
# every player a test starts with a home folder of its own makes a new folder in /tmp. One private
# folder serves the whole run and goes with it.
RUN_TMP=$(mktemp -d)
OWN_STATSLOG=""
trap 'rm -rf "$RUN_TMP"; [ -z "$OWN_STATSLOG" ] || rm -f "$OWN_STATSLOG"' EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$RUN_TMP"
fi
# The plain, address and thread trees together compile to several GB of cache entries: with
# ccache's default 5 GB limit each run evicted what the next one needed.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_STATSLOG:-}" ]; then
  CCACHE_STATSLOG=$(mktemp)
  OWN_STATSLOG=$CCACHE_STATSLOG
  export CCACHE_STATSLOG
fi
cache_report() {
  if [ -n "${CCACHE_STATSLOG:-}" ]; then
    ccache --show-log-stats 2>/dev/null | grep -E '^ *(Hits|Misses):' | sed 's/^ */   compiler cache, this run so far: /' || true
  fi
}

# Mesa's compiled shaders are kept between runs, as the compiler cache keeps objects: a test
# player's home folder is its own, so without one shared folder every run compiled each shader anew
# (a third of the demo picture test's time). The driver keys each entry by its own build and the
# shader, and several processes may share the folder; the shaders are the same whatever tree the
# engine was built in, so all three trees use it.
SHADER_CACHE="${QORVA_SHADER_CACHE:-${XDG_CACHE_HOME:-${HOME:-$ROOT}/.cache}/qorva-tests/mesa-shader-cache}"
mkdir -p "$SHADER_CACHE"
# CTest starts the entries that took longest in the last run first (its cost data), so that a long
# player run does not end the stage alone; a clean clone has no such data, so each tree's is kept
# beside the shader cache (a machine without one starts from scripts/ctest-costs, the times of a
# two-core run). The file kept holds each entry's time in this run alone: CTest's own file
# averages every run it has seen, so one run on a loaded machine (an entry waiting out its time-out)
# misordered the runs after it for good. It only orders the entries: a missing or old file changes
# nothing else.
COST_CACHE="$(dirname "$SHADER_CACHE")"
# ctest in tree $1 with the rest of the arguments, its cost data taken from and given back to the cache.
CTEST_PREFIX=()
run_ctest() {
  local tree=$1 name; shift
  name=$(basename "$tree")
  mkdir -p "$tree/Testing/Temporary"
  local costs="$COST_CACHE/ctest-costs-$name.txt"
  [ -f "$costs" ] || costs="$ROOT/scripts/ctest-costs/$name.txt"
  [ ! -f "$costs" ] || cp "$costs" "$tree/Testing/Temporary/CTestCostData.txt"
  local status=0 log="$RUN_TMP/ctest-$name.log"
  (cd "$tree" && PATH="$TEST_PATH" "${CTEST_PREFIX[@]}" ctest --output-on-failure -j "$RUN_JOBS" "$@") 2>&1 | tee "$log" || status=$?
  # "  12/288 Test  #40: name ......   Passed    3.21 sec" (or ***Failed, ***Timeout): name 1 seconds.
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\1 1 \2/p' "$log" >"$log.costs" || true
  [ ! -s "$log.costs" ] || cp "$log.costs" "$COST_CACHE/ctest-costs-$name.txt" || true
  return $status
}
# The build and the tests run Python a few hundred times (binding generation, reference models, game
# writers, the time-out wrapper). Where `python3` is a version manager's shim (pyenv's runs a dozen
# shell scripts, about 0.2 s a call), the interpreter it resolves to is named directly: to CMake,
# and to the tests through a folder of this run's ahead of the shim on their PATH.
TOOL_DIR="$RUN_TMP/bin"
mkdir -p "$TOOL_DIR"
PYTHON_OPTIONS=()
if shim=$(command -v python3) && python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) \
    && [ -x "$python" ] && [ "$(readlink -f "$shim")" != "$(readlink -f "$python")" ]; then
  ln -s "$python" "$TOOL_DIR/python3"
  PYTHON_OPTIONS=(-DPython3_EXECUTABLE="$python")
fi
stage "build ($BUILD_DIR, $JOBS jobs)"
cmake -S . -B "$BUILD_DIR" -G Ninja "${CI_OPTIONS[@]}" "${PYTHON_OPTIONS[@]}" "${PLAIN_OPTIONS[@]}" -DQORVA_TEST_SHADER_CACHE="$SHADER_CACHE" >/dev/null
cmake --build "$BUILD_DIR" -j "$RUN_JOBS"
cache_report

# Test commands reach `timeout` through scripts/test-bin: a player still running at its limit has its
# threads' stacks printed first, and no limit goes past the point where CTest would stop the test.
TEST_PATH="$ROOT/scripts/test-bin:$TOOL_DIR:$PATH"

# The demo tool (Tools/DemoGame) only writes game data, the same whatever tree built it: the sanitizer
# trees run the plain tree's (QORVA_DEMOGAME_TOOL) instead of compiling its 30,000 lines under each
# sanitizer, and every test game a test writes takes a plain process's time. Their players, libraries
# and tests are their own; the one check of the tool alone (DemoGame.GameTable.usage) runs in the
# plain tree only.
DEMO_TOOL="$(cd "$BUILD_DIR" && pwd)/bin/DemoGame"
# The checks of the checkout's sources and scripts (QORVA_SOURCE_CHECKS) read no build output: the
# plain tree has run them.
SANITIZED_OPTIONS=(-DQORVA_BUILD_BENCHMARKS=OFF -DQORVA_SOURCE_CHECKS=OFF "${PYTHON_OPTIONS[@]}")
[ ! -x "$DEMO_TOOL" ] || SANITIZED_OPTIONS+=(-DQORVA_DEMOGAME_TOOL="$DEMO_TOOL")
ASAN_DIR="$ROOT/build-asan"
TSAN_DIR="$ROOT/build-tsan"
# Both sanitizer trees are configured while the plain tree's tests run: CMake works on one core for
# about ten seconds a tree, which the tests' processes share with it.
configure_logs="$RUN_TMP/configure"
mkdir -p "$configure_logs"
(
  cmake -S . -B "$ASAN_DIR" -G Ninja "${CI_OPTIONS[@]}" "${SANITIZED_OPTIONS[@]}" -DQORVA_SANITIZE=address,undefined \
    -DQORVA_TEST_TIMEOUT="$SANITIZED_TIMEOUT" -DQORVA_TEST_GRANULARITY=suite \
    -DQORVA_TEST_SHADER_CACHE="$SHADER_CACHE" >"$configure_logs/address.log" 2>&1 || exit 1
  # The thread tree's programs are run below, not through CTest: it lists no tests (which took it
  # 14 job-seconds a build, a sanitized start per program).
  cmake -S . -B "$TSAN_DIR" -G Ninja "${CI_OPTIONS[@]}" "${SANITIZED_OPTIONS[@]}" -DQORVA_SANITIZE=thread \
    -DQORVA_TEST_GRANULARITY=none >"$configure_logs/thread.log" 2>&1 || exit 2
) &
CONFIGURE_PID=$!
wait_for_sanitizer_configuration() {
  local status=0
  wait "$CONFIGURE_PID" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$configure_logs"/*.log
    echo "configuring the sanitizer trees failed"
    exit 1
  fi
}

stage "tests"
QORVA_STACKS_AFTER=$((TIMEOUT - 20)) run_ctest "$BUILD_DIR" --timeout "$TIMEOUT"

# Every benchmark program once, each case for a single iteration (and the benchmarks with fixed
# sizes at their smoke sizes): a benchmark that crashes or reports an error fails here. Nothing is timed.
stage "benchmark smoke runs"
bench_logs=$(mktemp -d)
export bench_logs TIMEOUT QORVA_BENCH_SMOKE=1
find "$BUILD_DIR/bin" -maxdepth 1 -name 'bench_*' -type f -executable | sort | xargs -r -P "$RUN_JOBS" -I{} bash -c '
  log="$bench_logs/$(basename "$1").log"
  if timeout "$TIMEOUT" "$1" --benchmark_min_time=0 --benchmark_repetitions=1 >"$log" 2>&1 \
      && ! grep -q "ERROR OCCURRED" "$log"; then
    echo "benchmark ran: $(basename "$1")"
  else
    echo "benchmark failed: $(basename "$1")"; tail -n 40 "$log"; touch "$bench_logs/failed"
  fi' _ {}
if [ -e "$bench_logs/failed" ]; then rm -rf "$bench_logs"; echo "benchmark smoke run failed"; exit 1; fi
rm -rf "$bench_logs"

# The whole suite again in the combined address + undefined-behaviour build (the managed-runtime
# tests and the real player included), which also replays every fuzz corpus. A sanitized process
# costs about half a second of CPU to start and to check for leaks at its exit, more than most tests
# take, so this tree runs one process per test suite (QORVA_TEST_GRANULARITY=suite; the suite's
# tests share the process, a hang fails the suite by name). The sanitizers make each test slower,
# so its time-out is its own (SANITIZED_TIMEOUT per test, at most four times that per suite). Leaks
# fail the suite whose process leaked; scripts/lsan-suppressions.txt names the blocks the system's
# Mono runtime and Mesa driver keep, which are not the engine's.
export MESA_SHADER_CACHE_DIR="$SHADER_CACHE"
stage "address,undefined sanitizer build"
wait_for_sanitizer_configuration
cmake --build "$ASAN_DIR" -j "$RUN_JOBS"
cache_report

stage "address,undefined sanitizer tests"
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime guesses the size of a library's dynamic
# thread-local block from a header that glibc 2.19 put before it; glibc 2.36 allocates those blocks
# with malloc, and one that starts 16 bytes into a page (the allocator's own header there) gives a
# made-up range that the leak check's stop-the-world thread then reads and faults on ("Tracer caught
# signal 11"). The players open SDL2 (and with it ALSA's and systemd's thread-locals) at run time, so
# the block's place, and the fault, came and went with the length of the game's path. Without the
# interception the blocks are still found: they are heap blocks reached from each thread's vector.
export ASAN_OPTIONS="detect_leaks=1 intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
# The sanitizers' symbolizer reads the debug information of every library a process has loaded, all
# at once, the first time a leak must be matched against the suppressions: at the exit of nearly
# every player and of every test program that ran Mono or Mesa. It reads the system's separate
# debug files too, and libc6-dbg's (a dependency of valgrind) are compressed: 0.14 s of CPU time at
# each sanitized player's exit, about 50 CPU-seconds of this stage on two cores. In CI this tree's
# tests run in a mount namespace of their own that hides those files: every check and every report
# stays, and a report names the C library's frames by its exported symbols, without file and line.
# Where the namespace cannot be made (not root), the files stay visible.
if [ "${CI:-}" = "true" ] && [ -d /usr/lib/debug/.build-id ] && command -v unshare >/dev/null 2>&1 \
    && unshare -m --propagation private true 2>/dev/null; then
  mkdir -p "$RUN_TMP/no-debug-files"
  CTEST_PREFIX=(unshare -m --propagation private sh -c 'mount --bind "$0" /usr/lib/debug/.build-id && exec "$@"'
                "$RUN_TMP/no-debug-files")
fi
QORVA_STACKS_AFTER=$((SANITIZED_TIMEOUT - 40)) run_ctest "$ASAN_DIR"
CTEST_PREFIX=()

# Each line of scripts/sanitized-tests.txt: thread <test target> [gtest filter], run again in the
# ThreadSanitizer build (which compiles only the targets the list names and what they link).
LIST="$ROOT/scripts/sanitized-tests.txt"
ENTRIES=$(grep -v '^\s*#' "$LIST" | grep -v '^\s*$' || true)
if awk '$1 != "thread" { bad = 1 } END { exit !bad }' <<<"$ENTRIES"; then
  echo "scripts/sanitized-tests.txt: every line starts with 'thread' (the whole suite already runs in the address tree)"
  exit 1
fi
targets=$(awk '{ print $2 }' <<<"$ENTRIES" | sort -u)
dir="$TSAN_DIR"
stage "thread sanitizer build"
# shellcheck disable=SC2086
cmake --build "$dir" -j "$RUN_JOBS" --target $targets
cache_report

stage "thread sanitizer runs"
logs=$(mktemp -d)
# One line per run: index, target, filter; run JOBS at a time, each with its own log.
awk '{ print NR, $2, ($3 == "" ? "*" : $3) }' <<<"$ENTRIES" >"$logs/runs"
export dir logs SANITIZED_TIMEOUT
# intercept_tls_get_addr=0 as in the address tree: the thread runtime shares the guess of a dynamic
# thread-local block's range, and would clear the shadow of the made-up range it gives (the players
# in this list open SDL2 at run time). The blocks come from its own malloc, which clears their shadow.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 intercept_tls_get_addr=0 suppressions=$ROOT/scripts/tsan-suppressions.txt"
xargs -P "$RUN_JOBS" -L 1 bash -c '
  if timeout "$SANITIZED_TIMEOUT" "$dir/bin/$1" --gtest_filter="$2" --gtest_brief=1 >"$logs/$0.log" 2>&1; then
    echo "ok: $1 $2"
  else
    echo "FAILED: $1 $2"; tail -n 60 "$logs/$0.log"; touch "$logs/failed"
  fi' <"$logs/runs" || true
failed=0
[ ! -e "$logs/failed" ] || failed=1
rm -rf "$logs"
[ "$failed" -eq 0 ] || { echo "sanitizer run failed: thread"; exit 1; }
stage "done"
