#!/usr/bin/env bash
# Installs the Debian packages that the wire benchmark (bench/wire/run.sh) needs beyond the
# project's own: the PostgreSQL server it compares against, libpq to build its client, and perf
# for the optional profile.
set -euo pipefail

packages=(postgresql libpq-dev pkg-config linux-perf)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
