#!/usr/bin/env bash
# Quick start, second command: builds everything the first command left out (the libraries'
# tests and every tool; no benchmarks unless the build folder was configured with them) and runs
# every test, the slowest first so that it runs beside the others.
# BUILD_DIR picks the build folder (default build); CMAKE_ARGS are passed when it is configured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DQD_BENCH=OFF ${CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
