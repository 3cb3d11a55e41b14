#!/usr/bin/env bash
# Quick start, first command: installs the packages, builds only what the quick start runs (the
# server qdodbcsrv, the administration tool qbxadmin that makes the demo account, the test client
# qdtestclient, and qdshutdown, which makes the demo server's shutdown event; tools/test.sh builds
# the rest), makes the demo account in demo-run/ (once), and
# runs the main job: the server listening on a local port, serving one test client that says what
# each request asks and what came back, then ending with the client.
# The demo user's password comes from DEMO_PW (asked for first, and only at a terminal, when
# unset). A later run keeps demo-run/DEMO with the password it was made with; rm -rf demo-run
# starts afresh. PORT picks the port (default 5555).
set -euo pipefail
cd "$(dirname "$0")/.."

# A port the server would refuse is said first, before anything is asked for or built; the port
# is then written in plain decimal (a leading 0 would be read as octal below).
port=${PORT:-5555}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
  echo "setup.sh: PORT=$port is no port: PORT takes a port from 1 to 65535" \
       "(PORT=5556 tools/setup.sh, say)" >&2
  exit 1
fi
port=$((10#$port))

# Asked for before the install and the build, which then run unattended.
if [ -z "${DEMO_PW+set}" ]; then
  if [ ! -t 0 ]; then
    echo "setup.sh: DEMO_PW must be set when no terminal can ask for the demo user's password" \
         "(DEMO_PW=choose-one tools/setup.sh)" >&2
    exit 1
  fi
  read -rsp "Password for the demo user: " DEMO_PW
  echo
fi
export DEMO_PW

tools/install-packages.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DQD_BENCH=OFF
cmake --build build --target qdodbcsrv qbxadmin qdtestclient qdshutdown

if [ ! -e demo-run/DEMO ]; then
  tools/demo/create-demo.sh --no-next demo-run
# The account of an earlier run keeps that run's password: a DEMO_PW that does not log in is
# said here, before the server starts only to refuse the client.
elif ! refused=$(build/tools/qbxadmin/qbxadmin --root demo-run sql DEMO --user demo \
                   --password-env DEMO_PW </dev/null 2>&1); then
  echo "setup.sh: demo-run/DEMO is the demo account of an earlier run, kept with the password" \
       "of that run, and DEMO_PW does not log in to it ($refused)." >&2
  echo "setup.sh: give that run's DEMO_PW, or start afresh with a new account:" \
       "rm -rf demo-run && tools/setup.sh" >&2
  exit 1
else
  echo "setup.sh: demo-run/DEMO of an earlier run is kept (rm -rf demo-run starts afresh)"
fi

# True once something listens on the TCP port (state 0A, LISTEN, in the kernel's tables).
listening() {
  grep -q ":$(printf '%04X' "$1") [0-9A-F]*:0000 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# A server without a terminal says why it could not listen only in its log, which it deletes:
# a port taken is said here, before the client would talk to whatever holds it.
another_port="PORT=$((port < 65535 ? port + 1 : port - 1)) tools/setup.sh, say, runs the demo on"
another_port+=" another port"
if listening "$port"; then
  echo "setup.sh: qdodbcsrv cannot listen on port $port: Address already in use (another" \
       "program listens there); $another_port" >&2
  exit 1
fi
# The demo's server watches a shutdown event of its own, made here and removed when the script
# ends: a server that watches none says at its terminal that qdshutdown cannot stop it, which
# asks nothing of a newcomer here, where the server ends with its client.
shutdown_tool=$PWD/build/tools/qdshutdown/qdshutdown
export QD_SHUTDOWN_EVENT=qd-demo-$port-$$
if "$shutdown_tool" --create >/dev/null; then
  trap '"$shutdown_tool" --clear >/dev/null || true' EXIT
fi
cd demo-run
../build/src/server/qdodbcsrv 0 -s"$port" -R6 &
server=$!
for _ in $(seq 300); do
  listening "$port" || ! kill -0 "$server" 2>/dev/null && break
  sleep 0.1
done
if ! kill -0 "$server" 2>/dev/null; then
  ended=0
  wait "$server" || ended=$?
  echo "setup.sh: qdodbcsrv ended with exit code $ended before it listened on port $port" \
       "(started at a terminal it says why); $another_port" >&2
  exit 1
fi
# The orders of April 2024 with their lines: order 108 has none, and the outer join keeps it
# with NULL for the line's columns (the condition is on the orders only, so it keeps them).
join="SELECT O.ID, O.ORDER_DATE, {fn UCASE(O.NOTE)} AS NOTE, L.PRODUCT, L.QTY"
join+=" FROM {oj ORDERS O LEFT OUTER JOIN ORDERS_LINES L ON L.ID = O.ID}"
join+=" WHERE O.ORDER_DATE >= {d '2024-04-01'} AND O.ORDER_DATE < {d '2024-05-01'}"
join+=" ORDER BY O.ID, L.PRODUCT"
printf '%s\n' \
  '# A keep-alive: no operation, answered with success.' \
  'noop' \
  '# An ODBC outer join of the orders and their lines, with a scalar function and date' \
  "# literals, translated into the database's dialect by NativeSQL, not run:" \
  "nativesql $join" \
  '# The same join run by ExecDirect on the client'"'"'s cursor, allocated on first use; the' \
  '# rows follow, order 108 without lines among them:' \
  "sql $join" \
  '# The Tables catalog: the tables and views of the account (AUDIT, a hidden file, is not' \
  '# listed; the files are under the empty qualifier):' \
  'tables' |
  ../build/tools/testclient/qdtestclient 127.0.0.1 "$port" demo DEMO --password-env DEMO_PW -R6
wait "$server"
echo "qdodbcsrv ended cleanly with its client"
echo "Next: cd $PWD && ../build/tools/qbxadmin/qbxadmin sql DEMO --user demo"
