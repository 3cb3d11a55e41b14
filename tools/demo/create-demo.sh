#!/bin/sh
# Makes a working directory for the server with the demo account: the data files the server
# reads (raduzod.zvs, typeinfo.zvs, getinfo.zvs, qd/charmap.zvs) and the account DEMO, made by
# "qbxadmin demo" with the administrator demo.
#
#   tools/demo/create-demo.sh [--no-next] [DIR]     DIR defaults to ./demo-run
#
# The closing "Next:" line names the command that opens the account; --no-next leaves it out
# for a caller that says its own next step (tools/setup.sh, after its demo).
#
# The password of demo is taken from the environment variable DEMO_PW when it is set, else
# asked for at the terminal. QBXADMIN names the program (default: build/tools/qbxadmin/qbxadmin).
set -eu

repo=$(cd "$(dirname "$0")/../.." && pwd)
qbxadmin=${QBXADMIN:-$repo/build/tools/qbxadmin/qbxadmin}
next=yes
if [ "${1-}" = --no-next ]; then
  next=
  shift
fi
dir=${1:-demo-run}

if [ ! -x "$qbxadmin" ]; then
  echo "create-demo.sh: $qbxadmin is not built (cmake --build build --target qbxadmin)" >&2
  exit 1
fi
if [ -e "$dir/DEMO" ]; then
  echo "create-demo.sh: $dir/DEMO exists already" >&2
  exit 1
fi

mkdir -p "$dir/qd"
cp "$repo/data/raduzod.zvs" "$repo/data/typeinfo.zvs" "$repo/data/getinfo.zvs" "$dir/"
cp "$repo/data/qd/charmap.zvs" "$dir/qd/"

if [ -n "${DEMO_PW+set}" ]; then
  "$qbxadmin" --root "$dir" demo --password-env DEMO_PW
else
  "$qbxadmin" --root "$dir" demo
fi
[ -z "$next" ] || echo "Next: cd $dir && $qbxadmin sql DEMO --user demo"
