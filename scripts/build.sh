#!/usr/bin/env bash
# Configures and builds into build/ (or $QORVA_BUILD_DIR). Extra arguments go to CMake's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QORVA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
