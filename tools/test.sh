#!/usr/bin/env bash
# Quick start, second command: builds the libraries, the server, the tools and the tests (no
# benchmarks unless the build folder was configured with them) and runs every test.
# BUILD_DIR picks the build folder (default build); CMAKE_ARGS are passed when it is configured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DQD_BENCH=OFF ${CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
