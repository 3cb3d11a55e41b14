#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time on its seed corpus, some at once.
# Arguments: the build folder, seconds per target, targets at once. Fails if any target fails,
# after printing that target's output.
set -euo pipefail
build=$1 seconds=$2 jobs=$3
cd "$(dirname "$0")/.."

run_one() {
  local target=$1 seconds=$2 name work log corpus status=0
  name=$(basename "$target")
  work=$(mktemp -d)
  log=$(mktemp)
  # Absolute: some targets change their working directory before the corpus is read.
  corpus=$PWD/fuzz/corpus/${name#fuzz_}
  [ -d "$corpus" ] || corpus=
  # New inputs go to a scratch folder: the seed corpus in the tree stays as its writer made it.
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 "$work" ${corpus:+"$corpus"} >"$log" 2>&1 || status=$?
  if ((status)); then
    echo "-- $name FAILED ($status)"
    cat "$log"
  else
    echo "-- $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tr -s ' ')"
  fi
  rm -rf "$work" "$log"
  return "$status"
}
export -f run_one

find "$build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable | sort |
  xargs -r -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
