#!/usr/bin/env bash
# Quick start, first command: installs the packages and builds the server and its tools.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
cmake -S . -B build -G Ninja
cmake --build build
