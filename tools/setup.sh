#!/usr/bin/env bash
# Quick start, first command: installs the packages, builds the server and its tools, makes the
# demo account in demo-run/ (once), and runs the main job: the server listening on a local port,
# serving one test client that sends a few requests, then ending with the client.
# The demo user's password comes from DEMO_PW (asked for at the terminal when unset).
# PORT picks the port (default 5555).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
cmake -S . -B build -G Ninja
cmake --build build

if [ -z "${DEMO_PW+set}" ]; then
  read -rsp "Password for the demo user: " DEMO_PW
  echo
fi
export DEMO_PW
[ -e demo-run/DEMO ] || tools/demo/create-demo.sh demo-run

port=${PORT:-5555}
cd demo-run
../build/src/server/qdodbcsrv 0 -s"$port" -R6 &
server=$!
sleep 1
printf '%s\n' '-1' '102' |
  ../build/tools/testclient/qdtestclient 127.0.0.1 "$port" demo DEMO --password-env DEMO_PW -R6
wait "$server" && echo "qdodbcsrv ended cleanly with its client"
