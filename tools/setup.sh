#!/usr/bin/env bash
# Quick start, first command: installs the packages, builds the server and its tools, makes the
# demo account in demo-run/ (once), and runs the main job: the server listening on a local port,
# serving one test client that sends a few requests (a translated join and a catalog request among
# them), then ending with the client.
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
# A keep-alive, a cursor, an ODBC join the server translates and runs, and the Tables catalog.
printf '%s\n' '-1' '104' \
  "sql 0 SELECT C.NAME, O.ID, O.ORDER_DATE FROM CUSTOMERS C, ORDERS O WHERE O.CUSTOMER_ID = C.ID AND C.CITY = 'Arden' ORDER BY C.NAME" \
  '111 0 NULL NULL NULL NULL' |
  ../build/tools/testclient/qdtestclient 127.0.0.1 "$port" demo DEMO --password-env DEMO_PW -R6
wait "$server" && echo "qdodbcsrv ended cleanly with its client"
