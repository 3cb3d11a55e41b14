#!/usr/bin/env bash
# Shows that the layering test can fail: an upward include planted inside the engine is refused,
# and so is a layer list that would check nothing. A script of its own, since the check is one.
# Arguments: tools/check-layers.sh, then the layering test's own arguments (its doors, src/, the
# system's layers, "--inside" and the engine's layers). The planted runs read a copy of the
# engine's folder alone, so they cost seconds where the whole tree costs half a minute.
set -euo pipefail

check=$1
shift
declare -a doors=() outer=() engine=()
while [[ $1 == --door ]]; do
  doors+=("$1" "$2")
  shift 2
done
src=$1
shift
while [[ $1 != --inside ]]; do
  outer+=("$1")
  shift
done
shift
engine=("$@")

copy=$(mktemp -d "$PWD/check-layers.XXXXXX")
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/src/platform"
cp -r "$src/platform/qbx" "$copy/src/platform/qbx"

# The system's layers that the copy holds every folder of: the engine's own.
declare -a copied_outer=()
for layer in "${outer[@]}"; do
  IFS=, read -ra dirs <<<"${layer#*=}"
  held=1
  for dir in "${dirs[@]}"; do [[ -e $copy/src/$dir ]] || held=0; done
  ((held)) && copied_outer+=("$layer")
done

failures=0

# Runs the check with the arguments given and expects exit 1 with exactly the lines expected.
expect_refusal() {
  local expected=$1 output rc=0
  shift
  output=$("$check" "$@" 2>&1) || rc=$?
  if ((rc != 1)) || [[ $output != "$expected" ]]; then
    printf 'FAILED: check-layers.sh %s\n  exit %d, expected 1\n  printed: %s\n  expected: %s\n' \
      "$*" "$rc" "$output" "$expected"
    failures=$((failures + 1))
  fi
}

# The layering test's own arguments with nothing after "--inside": refused before the outer run.
expect_refusal 'check-layers: "--inside" names no layers, so it would check nothing' \
  "${doors[@]}" "$src" "${outer[@]}" --inside

# Lists that give no file a layer, over the copy: none at all, a folder that is not there, and a
# folder that holds no file.
mkdir "$copy/src/platform/qbx/empty"
expect_refusal "check-layers: no layers given after $copy/src, so nothing would be checked" \
  "$copy/src"
expect_refusal \
  'check-layers: the declared folder "platform/qbx/ghost" does not exist under '"$copy/src" \
  "$copy/src" "${engine[@]}" "ghost=platform/qbx/ghost"
expect_refusal 'check-layers: the layer "empty" gives no file a layer' \
  "$copy/src" "${engine[@]}" "empty=platform/qbx/empty"
rmdir "$copy/src/platform/qbx/empty"

# A stage's header included by SQLite's helpers, the lowest stage but one: the engine's layers
# refuse it, through the same doors and "--inside" as the layering test.
planted=platform/qbx/sqlite/sqlitehelp.cpp
sed -i '0,/^#include/s|^#include|#include "platform/qbx/session/pipeline/requesttransaction.h"\n&|' \
  "$copy/src/$planted"
expect_refusal \
  "src/$planted: includes \"platform/qbx/session/pipeline/requesttransaction.h\" of a higher layer" \
  "${doors[@]}" "$copy/src" "${copied_outer[@]}" --inside "${engine[@]}"
cp "$src/$planted" "$copy/src/$planted"

# Inside the session: the statement, below the stages, reaching up into one of them.
planted=platform/qbx/session/statement.h
header='#include "platform/qbx/session/pipeline/requesttransaction.h"'
sed -i "0,/^#include \"/s|^#include \"|$header\n&|" "$copy/src/$planted"
expect_refusal \
  "src/$planted: includes \"platform/qbx/session/pipeline/requesttransaction.h\" of a higher layer" \
  "${doors[@]}" "$copy/src" "${copied_outer[@]}" --inside "${engine[@]}"

((failures == 0))
