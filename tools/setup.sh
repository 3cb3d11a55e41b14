#!/usr/bin/env bash
# Quick start, first command: installs the packages, builds only what the quick start runs (the
# server qdodbcsrv, the administration tool qbxadmin that makes the demo account, the test client
# qdtestclient; tools/test.sh builds the rest), makes the demo account in demo-run/ (once), and
# runs the main job: the server listening on a local port, serving one test client that says what
# each request asks and what came back, then ending with the client.
# The demo user's password comes from DEMO_PW (asked for at the terminal when unset).
# PORT picks the port (default 5555).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DQD_BENCH=OFF
cmake --build build --target qdodbcsrv qbxadmin qdtestclient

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
join="SELECT C.NAME, {fn UCASE(C.CITY)} AS CITY, O.ID, O.ORDER_DATE"
join+=" FROM {oj CUSTOMERS C LEFT OUTER JOIN ORDERS O ON O.CUSTOMER_ID = C.ID}"
join+=" WHERE C.CITY = 'Arden' AND O.ORDER_DATE >= {d '2024-01-01'} ORDER BY C.NAME"
printf '%s\n' \
  '# A keep-alive: no operation, answered with success.' \
  'noop' \
  '# An ODBC join with an outer-join escape, a scalar function and a date literal, translated' \
  "# into the database's dialect by NativeSQL, not run:" \
  "nativesql $join" \
  '# The same join run by ExecDirect on the client'"'"'s cursor, allocated on first use; the' \
  '# rows follow:' \
  "sql $join" \
  '# The Tables catalog: the tables and views of the account (AUDIT, a hidden file, is not' \
  '# listed):' \
  'tables' |
  ../build/tools/testclient/qdtestclient 127.0.0.1 "$port" demo DEMO --password-env DEMO_PW -R6
wait "$server" && echo "qdodbcsrv ended cleanly with its client"
