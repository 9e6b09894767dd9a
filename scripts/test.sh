#!/usr/bin/env bash
# Installs the dependencies, builds, runs every test, then runs the tests listed in
# scripts/sanitized-tests.txt again in ThreadSanitizer / AddressSanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")

# Each line of scripts/sanitized-tests.txt: <thread|address> <test target> [gtest filter]
LIST="$ROOT/scripts/sanitized-tests.txt"
[ -f "$LIST" ] || exit 0
for kind in thread address; do
  targets=$(awk -v k="$kind" '$1 == k { print $2 }' "$LIST" | sort -u)
  [ -n "$targets" ] || continue
  dir="$ROOT/build-$kind"
  cmake -S . -B "$dir" -G Ninja -DQORVA_SANITIZE="$kind" -DQORVA_BUILD_BENCHMARKS=OFF >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$(nproc)" --target $targets
  failed=0
  while read -r k target filter; do
    [ "$k" = "$kind" ] || continue
    echo "== $kind sanitizer: $target ${filter:-*}"
    if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ASAN_OPTIONS="detect_leaks=1" \
        "$dir/bin/$target" --gtest_filter="${filter:-*}" --gtest_brief=1; then
      failed=1
    fi
  done < <(grep -v '^\s*#' "$LIST" | grep -v '^\s*$')
  [ "$failed" -eq 0 ] || { echo "sanitizer run failed: $kind"; exit 1; }
done
