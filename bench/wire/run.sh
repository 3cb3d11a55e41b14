#!/usr/bin/env bash
# The wire benchmark in one run: qdodbcsrv in listening mode on an engine account made with
# qbxadmin, and a PostgreSQL server started here, both on 127.0.0.1, each sending the same
# 1,000,000 rows of (integer, integer, double, 32-character text) to bench_wire, which fetches
# them to the end (qdodbcsrv: ExecDirect with -nativeSQL and Fetch, row packets, through the
# test client library and through a lean packet reader; PostgreSQL: libpq's single-row mode).
# The server's results of that table, of 200,000 rows of 16 columns (the four types four times)
# and of 50,000 rows of one 1,024-character text are read beside SQLite's own scan of the same
# queries on the account's file, once with SQLite's default settings (the goals' peer) and once
# with the server's (no mutex, the file mapped). bench_wire then times the no-operation request (code -1)
# beside a raw TCP ping-pong of the same byte counts, and bench_rowstream (when built) times
# RowStream's encoding into a socket beside plain writes of the same bytes in 64 KiB blocks.
# The short statements (ShortStatement/<case>/server and /libpq) go to a second qdodbcsrv, whose
# session translates every statement, and to PostgreSQL: a one-row SELECT by key and a one-row
# INSERT on a table of KEYED_ROWS rows (default 100,000) with an integer key, run directly,
# prepared and executed each time, and executed from a statement prepared once; each case's
# server/libpq ratio of wall time and of server CPU is printed at the end. The held SELECT and
# INSERT also run from CLIENTS connections at once (ShortStatement/<case>/clients:N, default 32),
# each client on a thread of bench_wire and each with a qdodbcsrv of its own (run.sh starts them,
# all on the servers' CPU) or a PostgreSQL backend of its own; their ratio is of statements a
# second over all clients, with the servers' CPU a statement beside it. Both commit with the
# same durability, each server's default: the account's file synced at every commit (the engine's
# synchronous FULL, which in WAL mode syncs the log) and PostgreSQL's log flushed at every commit
# (fsync and synchronous_commit on, full_page_writes on). PostgreSQL loads its rows without any
# of the three and is then started again with them, before anything is timed. Give TMPDIR a tmpfs
# (TMPDIR=/dev/shm) where a disk's sync would measure the disk.
# The lookups through an index on an expression (ExpressionLookup/<case>): a json_extract and a
# substr lookup by a new key each time on a table of KEYED_ROWS rows with an index on each
# expression, sent in turn to the rows' qdodbcsrv and to a third one started with
# QBX_LITERAL_PARAMETERS=0, whose kept statements bind no literal; each case's ratio of the two
# wall times is printed at the end.
#
# How to run it, from the repository:
#   tools/install-bench-packages.sh      (once, as root: postgresql, libpq-dev, linux-perf)
#   cmake -S . -B build -G Ninja && cmake --build build --target qdodbcsrv qbxadmin bench_wire
#   bench/wire/run.sh [bench_wire options, e.g. --benchmark_filter=NoOperation]
#
# BUILD names the build directory (default: build). ROWS changes the row count of the first
# table; the 16-column table gets a fifth of it and the text table a twentieth. PROFILE=1
# records qdodbcsrv with perf for the whole run and prints its hottest functions at the end.
# CALLGRIND=server or CALLGRIND=client runs qdodbcsrv or bench_wire under valgrind's callgrind
# (CALLGRIND=statements: the short statements' qdodbcsrv)
# (use a small ROWS: everything runs about fifty times slower) and keeps its output in
# CALLGRIND_OUT (default: callgrind.out.wire in the current directory).
# PERF_STAT=1 counts, with perf stat, what the many clients' qdodbcsrv processes spend together
# (CPU time, context switches, page faults, system calls and the calls of sockets, locks, sleeps,
# reads, syncs and mappings) while bench_wire times their statements, printed at the end per
# timed statement: run it with CLIENTS=1 and again with CLIENTS=32 (and a --benchmark_filter of
# one many-clients case, e.g. InsertHeldExecute/clients) to see what a statement costs more at 32.
# PERF_STAT=record samples the same processes over the same statements with perf record instead
# and prints their hottest functions.
# STRACE=1 counts qdodbcsrv's system calls with strace -c -f and prints them at the end, each
# also per no-operation request (meaningful with --benchmark_filter=noOperation alone). Traced,
# the server is slow enough that the client's next request has often come before it receives;
# STRACE=perf counts the same calls with perf stat's tracepoints instead, at the server's own
# pace.
# The servers (and the raw ping-pong peers) run on one CPU and bench_wire on another, and
# SQLite's scans run on the servers' CPU, so that every ratio compares work done on the same
# CPUs: the CPUs of a virtual machine need not run at one speed (on this kind of machine the same
# loop has taken 4.8 ms on some and 8.7 ms on others in one minute), and every wake-up then
# crosses CPUs alike. By default they are the last two CPUs; PIN="SERVER_CPU CLIENT_CPU" picks
# them and PIN=0 leaves all placement to the scheduler. The no-operation benchmark places its
# processes itself in any case, since a wake-up on another CPU costs this kind of machine several
# times one on the waker's CPU and the scheduler may give the raw peer the client's CPU and the
# server another: once with the server and the raw peers on one CPU and the client on another,
# once with all of them on one CPU (the two ratios with a goal), and once as the scheduler
# places them or run.sh started them (the ratio and how often each server was on the client's
# CPU, for information).
#
# Every peer of a ratio is measured warm: each benchmark runs its work once untimed before the
# timed runs (libpq's first run right after the rows were loaded took about twice the PostgreSQL
# CPU of the later ones).
# Besides the wall times, bench_wire reports CPU time per SELECT or per round trip on each
# side (server_cpu_ms, qd_server_cpu_us, raw_peer_cpu_us, *_client_cpu_us): on a busy
# machine the wall times of loopback round trips vary with scheduling, the CPU times much less.
# qdodbcsrvRowPacketsLeanClient reads the packets with a decoder of its own instead of the test
# client's, to show what the server delivers when the client costs about what libpq does.
# Everything lives in one temporary directory that is removed at the end, both servers are
# stopped, and both logins use passwords made for this run. Run as root, PostgreSQL runs as
# the user postgres (or nobody), since it refuses to run as root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${BUILD:-$repo/build}" && pwd)
rows=${ROWS:-1000000}
rows16=$((rows / 5))
rows1k=$((rows / 20))
keyed=${KEYED_ROWS:-100000}
clients=${CLIENTS:-32}
server=$build/src/server/qdodbcsrv
qbxadmin=$build/tools/qbxadmin/qbxadmin
bench=$build/bench/bench_wire
rowstream_bench=$build/bench/bench_rowstream
for program in "$server" "$qbxadmin" "$bench"; do
  [ -x "$program" ] || { echo "run.sh: $program is not built" >&2; exit 1; }
done
pgbin=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ ! -x "$pgbin/initdb" ]; then
  echo "run.sh: no PostgreSQL server (tools/install-bench-packages.sh)" >&2
  exit 1
fi

# Pinning: the servers on one CPU, the client on another (PIN=0: none).
on_server_cpu=()
on_client_cpu=()
on_both_cpus=()
pin=${PIN:-1}
[ "$(nproc)" -ge 2 ] || pin=0
if [ "$pin" != 0 ]; then
  if [ "$pin" = 1 ]; then read -r server_cpu client_cpu <<<"$(($(nproc) - 2)) $(($(nproc) - 1))"
  else read -r server_cpu client_cpu <<<"$pin"; fi
  on_server_cpu=(taskset -c "$server_cpu")
  # bench_rowstream's writer and drainer, one on each (the first CPU writes).
  on_both_cpus=(taskset -c "$server_cpu,$client_cpu")
  on_client_cpu=(taskset -c "$client_cpu")
  echo "== servers on CPU $server_cpu, bench_wire on CPU $client_cpu"
fi

callgrind_server=()
callgrind_statements=()
callgrind_client=()
if [ -n "${CALLGRIND:-}" ]; then
  callgrind=(valgrind --tool=callgrind --callgrind-out-file="$(realpath -m "${CALLGRIND_OUT:-callgrind.out.wire}")")
  case $CALLGRIND in
    server) callgrind_server=("${callgrind[@]}") ;;
    statements) callgrind_statements=("${callgrind[@]}") ;;
    client) callgrind_client=("${callgrind[@]}") ;;
    *) echo "run.sh: CALLGRIND is server, statements or client" >&2; exit 1 ;;
  esac
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qdwire.XXXXXX")
strace_server=()
case ${STRACE:-0} in
  1) strace_server=(strace -f -c -o "$work/strace.txt") ;;
  perf)
    calls=raw_syscalls:sys_enter
    for call in recvfrom sendto poll fcntl getsockopt ioctl write; do calls+=,syscalls:sys_enter_$call; done
    strace_server=(perf stat -x, -e "$calls" -o "$work/strace.txt") ;;
esac
server_pid=
statements_pid=
client_pids=()
literals_off_pid=
perf_pid=
perf_stat_pid=
pg_started=
as_pg=()
cleanup() {
  set +e
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid" 2>/dev/null; wait "$perf_pid" 2>/dev/null; fi
  if [ -n "$perf_stat_pid" ]; then kill -INT "$perf_stat_pid" 2>/dev/null; wait "$perf_stat_pid" 2>/dev/null; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  if [ -n "$statements_pid" ]; then kill "$statements_pid" 2>/dev/null; wait "$statements_pid" 2>/dev/null; fi
  for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if [ -n "$literals_off_pid" ]; then kill "$literals_off_pid" 2>/dev/null; wait "$literals_off_pid" 2>/dev/null; fi
  if [ -n "$pg_started" ]; then
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A password of letters and digits; never on a command line.
new_password() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24; echo -n 7x; }

# A port that nothing uses, outside the kernel's range of ephemeral ports: a port inside it can be
# taken, between the pick and the server's bind, as the local end of any outgoing connection (the
# benchmark's own make hundreds), and the server then never listens.
free_port() {
  local low high first last port
  read -r low high < /proc/sys/net/ipv4/ip_local_port_range
  if ((low - 1 - 10000 >= 1000)); then
    first=10000 last=$((low - 1))
  else
    first=$((high + 1)) last=65535
  fi
  for port in $(shuf -i "$first-$last" -n 100); do
    ss -Htan "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
  echo "run.sh: no free port" >&2
  return 1
}

wait_listening() {
  local port=$1 tries=0
  until ss -Htln "sport = :$port" | grep -q .; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "run.sh: nothing listens on $port" >&2; return 1; }
    sleep 0.1
  done
}

echo "== the qdodbcsrv account BENCH with $rows rows"
qd=$work/qd
mkdir -p "$qd/qd" "$qd/logs"
cp "$repo/data/raduzod.zvs" "$repo/data/typeinfo.zvs" "$repo/data/getinfo.zvs" "$qd/"
cp "$repo/data/qd/charmap.zvs" "$qd/qd/"
export QD_WIRE_PASSWORD
QD_WIRE_PASSWORD=$(new_password)
"$qbxadmin" --root "$qd" create-account BENCH --login required --grants open >/dev/null
"$qbxadmin" --root "$qd" user add BENCH bench --password-env QD_WIRE_PASSWORD >/dev/null
cat >"$work/fill.sql" <<EOF
CREATE TABLE ROWS(A INTEGER, B INTEGER, C DOUBLE, D VARCHAR(32));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO ROWS SELECT i, i * 7, i / 3.0, printf('%032d', i) FROM n;
CREATE TABLE ROWS16(A1 INTEGER, B1 INTEGER, C1 DOUBLE, D1 VARCHAR(32),
  A2 INTEGER, B2 INTEGER, C2 DOUBLE, D2 VARCHAR(32), A3 INTEGER, B3 INTEGER, C3 DOUBLE,
  D3 VARCHAR(32), A4 INTEGER, B4 INTEGER, C4 DOUBLE, D4 VARCHAR(32));
INSERT INTO ROWS16 SELECT A, B, C, D, A + 1, B + 1, C + 1, D, A + 2, B + 2, C + 2, D,
  A + 3, B + 3, C + 3, D FROM ROWS WHERE A <= $rows16;
CREATE TABLE TEXT1K(T VARCHAR(1024));
INSERT INTO TEXT1K SELECT printf('%01024d', A) FROM ROWS WHERE A <= $rows1k;
CREATE TABLE KEYED(K INTEGER PRIMARY KEY, B INTEGER, C DOUBLE, D VARCHAR(32));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $keyed)
INSERT INTO KEYED SELECT i, i * 7, i / 3.0, printf('%032d', i) FROM n;
CREATE TABLE P7J(ID INTEGER PRIMARY KEY, J VARCHAR(60), S VARCHAR(10), N INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $keyed)
INSERT INTO P7J SELECT i, '{"k":' || i || '}', printf('s%06d', i), i FROM n;
CREATE INDEX P7J_K ON P7J (json_extract(J, '\$.k'));
CREATE INDEX P7J_SUB ON P7J (substr(S, 1, 7));
ANALYZE P7J;
EOF
"$qbxadmin" --root "$qd" load BENCH "$work/fill.sql" >/dev/null

echo "== PostgreSQL ($pgbin) with the same rows"
chmod 711 "$work"
mkdir -p "$work/pg"
if [ "$(id -u)" = 0 ]; then
  pguser=postgres
  id "$pguser" >/dev/null 2>&1 || pguser=nobody
  chown "$pguser" "$work/pg"
  as_pg=(runuser -u "$pguser" --)
fi
chmod 700 "$work/pg"
export PGPASSWORD
PGPASSWORD=$(new_password)
printf '%s\n' "$PGPASSWORD" | "${as_pg[@]}" tee "$work/pg/pw" >/dev/null
"${as_pg[@]}" "$pgbin/initdb" -D "$work/pg/data" -U bench --pwfile="$work/pg/pw" \
  -A scram-sha-256 -E UTF8 --locale=C -N >"$work/initdb.log" ||
  { cat "$work/initdb.log" >&2; exit 1; }
pgport=$(free_port)
# The cluster with the settings given beside its own (the fast ones only while the rows load).
start_pg() {
  "${on_server_cpu[@]}" "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $pgport -k $work/pg -c shared_buffers=256MB -c max_connections=100 ${1:-}" \
    start >/dev/null
  pg_started=1
}
start_pg "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
export QD_WIRE_PG="host=127.0.0.1 port=$pgport user=bench dbname=postgres"
"$pgbin/psql" "$QD_WIRE_PG" -q -v ON_ERROR_STOP=1 <<EOF
CREATE TABLE rows_bench(a integer, b integer, c double precision, d varchar(32));
INSERT INTO rows_bench SELECT i, i * 7, i / 3.0, lpad(i::text, 32, '0')
  FROM generate_series(1, $rows) AS i;
VACUUM ANALYZE rows_bench;
CREATE TABLE keyed(k integer PRIMARY KEY, b integer, c double precision, d varchar(32));
INSERT INTO keyed SELECT i, i * 7, i / 3.0, lpad(i::text, 32, '0')
  FROM generate_series(1, $keyed) AS i;
VACUUM ANALYZE keyed;
EOF
# The timed cluster commits as the account does: its log flushed at every commit.
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null
pg_started=
start_pg

echo "== qdodbcsrv listening"
export QD_WIRE_PORT QD_WIRE_USER=bench QD_WIRE_DATABASE=BENCH QD_WIRE_ROWS=$rows
export QD_WIRE_ROWS16=$rows16 QD_WIRE_ROWS1K=$rows1k QD_WIRE_SQLITE=$qd/BENCH/account.db
QD_WIRE_PORT=$(free_port)
(cd "$qd" && TEMP=$qd/logs exec "${on_server_cpu[@]}" "${callgrind_server[@]}" "${strace_server[@]}" "$server" 0 -s"$QD_WIRE_PORT" 2>/dev/null) &
server_pid=$!
export QD_WIRE_SERVER_PID=$server_pid
wait_listening "$QD_WIRE_PORT"
# The short statements' server, on the same CPU.
export QD_WIRE_STATEMENTS_PORT QD_WIRE_KEYED_ROWS=$keyed
QD_WIRE_STATEMENTS_PORT=$(free_port)
(cd "$qd" && TEMP=$qd/logs exec "${on_server_cpu[@]}" "${callgrind_statements[@]}" "$server" 0 -s"$QD_WIRE_STATEMENTS_PORT" 2>/dev/null) &
statements_pid=$!
export QD_WIRE_STATEMENTS_PID=$statements_pid
wait_listening "$QD_WIRE_STATEMENTS_PORT"
# The many clients' servers, one a client (a server serves one session), on the same CPU.
export QD_WIRE_CLIENT_PORTS= QD_WIRE_CLIENT_PIDS=
for _ in $(seq "$clients"); do
  port=$(free_port)
  (cd "$qd" && TEMP=$qd/logs exec "${on_server_cpu[@]}" "$server" 0 -s"$port" 2>/dev/null) &
  client_pids+=("$!")
  QD_WIRE_CLIENT_PORTS+="$port "
  QD_WIRE_CLIENT_PIDS+="$! "
  wait_listening "$port"
done
if [ "${PERF_STAT:-0}" = 1 ] && [ ${#client_pids[@]} -gt 0 ]; then
  # The reads are SQLite's of pages in the log, the syncs the commits' and the checkpoints'.
  events=task-clock,context-switches,page-faults,raw_syscalls:sys_enter
  for call in fcntl recvfrom sendto clock_nanosleep futex pread64 pwrite64 newfstatat fsync fdatasync mmap munmap; do
    events+=,syscalls:sys_enter_$call
  done
  # Counted only while bench_wire times the many clients' statements (it writes enable and
  # disable into the control fifo), so that start-up, logins and warm-up stay out.
  mkfifo "$work/perfcontrol"
  export QD_WIRE_PERF_CONTROL=$work/perfcontrol
  perf stat -D -1 --control="fifo:$work/perfcontrol" -x, -e "$events" \
    -p "$(IFS=,; echo "${client_pids[*]}")" -o "$work/perfstat.txt" 2>/dev/null &
  perf_stat_pid=$!
elif [ "${PERF_STAT:-0}" = record ] && [ ${#client_pids[@]} -gt 0 ]; then
  mkfifo "$work/perfcontrol"
  export QD_WIRE_PERF_CONTROL=$work/perfcontrol
  perf record -q -g -D -1 --control="fifo:$work/perfcontrol" -o "$work/perfmany.data" \
    -p "$(IFS=,; echo "${client_pids[*]}")" 2>/dev/null &
  perf_stat_pid=$!
fi
# The lookups' peer, on the same CPU: its kept statements bind no literal.
export QD_WIRE_LITERALS_OFF_PORT
QD_WIRE_LITERALS_OFF_PORT=$(free_port)
(cd "$qd" && TEMP=$qd/logs QBX_LITERAL_PARAMETERS=0 exec "${on_server_cpu[@]}" "$server" 0 -s"$QD_WIRE_LITERALS_OFF_PORT" 2>/dev/null) &
literals_off_pid=$!
export QD_WIRE_LITERALS_OFF_PID=$literals_off_pid
wait_listening "$QD_WIRE_LITERALS_OFF_PORT"
if [ "${PROFILE:-0}" = 1 ] && ! command -v perf >/dev/null; then
  echo "run.sh: no perf, so no profile (tools/install-bench-packages.sh)" >&2
elif [ "${PROFILE:-0}" = 1 ]; then
  perf record -q -g -o "$work/perf.data" -p "$server_pid" 2>/dev/null &
  perf_pid=$!
  sleep 0.5
fi

echo "== bench_wire"
"${on_client_cpu[@]}" "${callgrind_client[@]}" "$bench" "$@" | tee "$work/bench.txt"
if [ -x "$rowstream_bench" ] && [ -z "${CALLGRIND:-}" ]; then
  echo "== bench_rowstream"
  "${on_both_cpus[@]}" "$rowstream_bench" --benchmark_repetitions=5 \
    --benchmark_filter='RowStreamToSocket|PlainWriteToSocket/65536' | tee -a "$work/bench.txt"
fi

echo "== ratios (warm: every peer ran once untimed before its timed runs)"
awk '
  function counter(name,  i) {
    for (i = 1; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2)
    return ""
  }
  function rate(text,  v) {
    v = text + 0
    if (text ~ /k\/s$/) v *= 1e3; if (text ~ /M\/s$/) v *= 1e6; if (text ~ /G\/s$/) v *= 1e9
    return v
  }
  # A counter as a number: Google Benchmark writes small ones with m (1e-3) or u (1e-6) after.
  function number(text,  v) {
    v = text + 0
    if (text ~ /m$/) v /= 1e3; if (text ~ /u$/) v /= 1e6; if (text ~ /k$/) v *= 1e3
    return v
  }
  # With --benchmark_repetitions every run has its line, followed by the _mean, _median,
  # _stddev and _cv lines. Those three are skipped and the median comes last, so what stays for
  # each benchmark is its median, or its one run without repetitions.
  function aggregate() { return $1 ~ /_(mean|stddev|cv)$/ }
  function base(  name) { name = $1; sub(/_median$/, "", name); return name }
  # Names are benchmark/workload/batch...: the reads of the server and the scans of SQLite
  # are matched by the workload.
  function workload(  part) { split(base(), part, "/"); return part[2] }
  /^libpqSingleRowMode/ && !aggregate() { pg = counter("rows/s") }
  /^qdodbcsrvRowPackets/ && !aggregate() { qd[base()] = counter("rows/s") }
  /^sqliteScan\// && !aggregate() { lite[workload()] = counter("rows/s") }
  /^sqliteScanWithServersSettings/ && !aggregate() { liteAsServer[workload()] = counter("rows/s") }
  # noOperationBesidePingPong/placement:N/...: one line of ratios for each placement.
  function placement(  part) { split($1, part, "/"); sub(/^placement:/, "", part[2]); return part[2] }
  /^noOperationBesidePingPong/ && !aggregate() {
    trip[placement()] = counter("qd/raw"); lean[placement()] = counter("qd_lean/raw")
    serverShare[placement()] = number(counter("server_on_client_cpu"))
    peerShare[placement()] = number(counter("raw_peer_on_client_cpu"))
  }
  # ShortStatement/<case>/<side>: the real time (in its unit) and the server CPU a statement.
  function micros(value, unit) { return unit == "ns" ? value / 1e3 : unit == "ms" ? value * 1e3 : value }
  /^ShortStatement\// && /\/clients:/ && !aggregate() {
    split(base(), part, "/")
    manyRate[part[2] "/" part[3] "/" part[4]] = number(counter("statements_per_s"))
    manyCpu[part[2] "/" part[3] "/" part[4]] = number(counter("server_cpu_us"))
    manyCases[part[2] "/" part[3]] = 1
    next
  }
  /^ShortStatement\// && !aggregate() && $2 ~ /^[0-9.]+$/ {
    split(base(), part, "/")
    shortWall[part[2] "/" part[3]] = micros($2, $3)
    shortCpu[part[2] "/" part[3]] = number(counter("server_cpu_us"))
    shortCases[part[2]] = 1
  }
  /^ExpressionLookup\// && !aggregate() {
    split(base(), part, "/")
    lookupRatio[part[2]] = number(counter("server_over_literals_off"))
    lookupServer[part[2]] = number(counter("server_us"))
    lookupOff[part[2]] = number(counter("literals_off_us"))
  }
  /^BM_RowStreamToSocket/ && !aggregate() { stream = rate(counter("rows_per_second")) }
  /^BM_PlainWriteToSocket\/65536/ && !aggregate() { plain = rate(counter("rows_per_second")) }
  END {
    split("cols4 0.75 cols16 0.6 text1k 0.5", goals)
    for (i = 1; i < 6; i += 2) goal[goals[i]] = goals[i + 1]
    for (name in qd) {
      if (name ~ /^qdodbcsrvRowPackets\//)
        printf "%s: %.2f M rows/s with the test client (goal >= 1)\n", name, rate(qd[name]) / 1e6
      split(name, part, "/")
      # The goals are for the result in one batch: a batch of 1,000 waits for the next Fetch.
      batched = part[3] != "-1"
      if (name ~ /LeanClient\/cols4\// && pg != "")
        printf "%s: %.2f x libpq single-row mode (%s)\n", name, rate(qd[name]) / rate(pg),
          batched ? "no goal: every batch waits for a Fetch" : "goal >= 1.5"
      if (name ~ /LeanClient/ && lite[part[2]] != "")
        printf "%s: %.2f x SQLite scan (%s)\n", name, rate(qd[name]) / rate(lite[part[2]]),
          batched ? "no goal: every batch waits for a Fetch" : ("goal >= " goal[part[2]])
      if (name ~ /LeanClient/ && liteAsServer[part[2]] != "")
        printf "%s: %.2f x SQLite scan with the server'"'"'s settings (no goal)\n", name,
          rate(qd[name]) / rate(liteAsServer[part[2]])
    }
    if (pg != "" && lite["cols4"] != "")
      printf "SQLite scan of cols4: %.2f x libpq single-row mode\n", rate(lite["cols4"]) / rate(pg)
    where[0] = "server and raw peer on one CPU, client on another"
    where[1] = "all on one CPU"
    where[2] = pinned ? "where run.sh started them" : "placed by the scheduler"
    for (p = 0; p < 3; p++) {
      if (trip[p] == "") continue
      note = p < 2 ? "(goal <= 1.3)" : sprintf("(no goal: the server was on the client'"'"'s CPU in %.0f%% of samples, the raw peer in %.0f%%)", 100 * serverShare[p], 100 * peerShare[p])
      printf "no-operation round trip, %s: %.2f x raw TCP ping-pong %s\n", where[p], number(trip[p]), note
      printf "no-operation round trip, %s, request and answer as bytes: %.2f x raw TCP ping-pong\n", where[p], number(lean[p])
    }
    for (c in shortCases) {
      if (shortWall[c "/libpq"] == "" || shortWall[c "/server"] == "") continue
      printf "ShortStatement/%s: %.2f x libpq wall (server CPU %.2f x; %.1f us vs %.1f us) (goal <= %s)\n", c,
        shortWall[c "/server"] / shortWall[c "/libpq"], shortCpu[c "/server"] / shortCpu[c "/libpq"],
        shortWall[c "/server"], shortWall[c "/libpq"], c ~ /Held/ ? "1.1" : "1.15"
    }
    for (c in manyCases) {
      if (manyRate[c "/libpq"] == "" || manyRate[c "/server"] == "") continue
      printf "ShortStatement/%s: %.2f x libpq statements/s (server CPU %.2f x; %.1f us vs %.1f us a statement) (goal >= 0.8)\n", c,
        manyRate[c "/server"] / manyRate[c "/libpq"], manyCpu[c "/server"] / manyCpu[c "/libpq"],
        manyCpu[c "/server"], manyCpu[c "/libpq"]
    }
    for (c in lookupRatio)
      printf "ExpressionLookup/%s: %.2f x the same text with the literal pass off (%.1f us vs %.1f us) (goal <= 1.1)\n", c,
        lookupRatio[c], lookupServer[c], lookupOff[c]
    if (stream > 0 && plain > 0)
      printf "RowStream into a socket: %.2f x plain 64 KiB writes (goal >= 0.5)\n", stream / plain
  }' pinned="$([ "$pin" != 0 ] && echo 1 || echo 0)" "$work/bench.txt" | sort

if [ ${#strace_server[@]} -gt 0 ]; then
  # The server ends once bench_wire has closed its connection; strace writes its count then.
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  # Every no-operation request bench_wire sent, its runs to find the iteration count included.
  trips=$(awk '/^noOperationBesidePingPong/ {
      for (i = 1; i <= NF; i++) if (index($i, "requests_in_all_runs=") == 1) v = substr($i, 22)
    } END { n = v + 0; if (v ~ /k$/) n *= 1e3; if (v ~ /M$/) n *= 1e6; print n }' "$work/bench.txt")
  echo "== qdodbcsrv system calls (${strace_server[0]}), per no-operation request of $trips"
  # strace -c's table has the count fourth and the call last; perf stat -x, the count first and
  # the tracepoint third.
  awk -v trips="${trips:-0}" '
    function put(name, n) { printf "%-16s %10d calls %8.2f a request\n", name, n, (trips > 0 ? n / trips : 0) }
    /^[0-9]+,/ { split($0, f, ","); name = f[3]; sub(/^.*sys_enter_?/, "", name); put(name == "" ? "total" : name, f[1]); next }
    $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ { put($NF, $4) }' \
    "$work/strace.txt" | sort -k2 -n -r | head -n 12
fi

if [ -n "$perf_stat_pid" ]; then
  kill -INT "$perf_stat_pid" 2>/dev/null || true
  wait "$perf_stat_pid" 2>/dev/null || true
  perf_stat_pid=
  # The statements the servers' side of the many-clients cases timed, over all clients.
  statements=$(awk '/^ShortStatement\// && /\/clients:/ && /\/server/ {
      for (i = 1; i <= NF; i++) if (index($i, "statements=") == 1) v = substr($i, 12)
      n = v + 0; if (v ~ /k$/) n *= 1e3; if (v ~ /M$/) n *= 1e6; total += n
    } END { print total + 0 }' "$work/bench.txt")
  if [ "$PERF_STAT" = record ]; then
    echo "== the many clients' qdodbcsrv processes together (perf record, self time), over $statements timed statements"
    perf report -i "$work/perfmany.data" --stdio --no-children --percent-limit 0.7 \
      --sort dso,symbol -g none 2>/dev/null | grep -v '^#' | grep -v '^$' | cut -c1-110 | head -n 60
  else
    echo "== the many clients' qdodbcsrv processes together (perf stat), per timed statement of $statements"
    # perf stat -x, writes the count first, its unit second and the event third.
    awk -F, -v statements="$statements" '
      /^#/ || NF < 3 { next }
      { name = $3; sub(/^.*sys_enter_?/, "", name); if (name == "") name = "system calls"
        each = statements > 0 ? $1 / statements : 0
        if ($2 == "msec") { name = name " (us)"; each *= 1000 }
        printf "%-18s %14s %10.2f a statement\n", name, $1, each }' \
      "$work/perfstat.txt"
  fi
fi

if [ -n "$perf_pid" ]; then
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
  perf_pid=
  echo "== qdodbcsrv profile (self time)"
  perf report -i "$work/perf.data" --stdio --no-children --percent-limit 1.5 \
    --sort symbol -g none 2>/dev/null | grep -v '^#' | grep -v '^$' | head -n 40
fi
