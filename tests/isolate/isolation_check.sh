#!/usr/bin/env bash
# Another program's port locks and terminals beside a port test: run as it is, the test meets
# them and fails with the reason, without aborting; run under velorin-isolate, it passes.
# Usage: isolation_check.sh ISOLATE PORT_TEST
# Runs under velorin-isolate itself, as every test does: the locks it plants and the terminals it
# holds are in its own namespace, never in the machine's shared folders.
set -euo pipefail
isolate=$1 port_test=$2

if [ "$(cat /proc/1/comm 2>/dev/null)" != velorin-isolate ]; then
    echo "SKIP: not in a namespace of velorin-isolate (root needed); nothing is planted"
    exit 77
fi
work=$(mktemp -d)
holder_pid=
cleanup() {
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The other program: holds four terminals open, and its locks name every terminal a test can get.
python3 -c '
import os, pty, sys, time
held = [pty.openpty() for _ in range(4)]
print(" ".join(os.ttyname(slave) for _, slave in held), flush=True)
time.sleep(600)
' >"$work/held" &
holder_pid=$!
for _ in $(seq 100); do [ -s "$work/held" ] && break; sleep 0.05; done
[ -s "$work/held" ] || { echo "FAIL: the holder of the terminals did not start"; exit 1; }
for n in $(seq 0 63); do
    printf '%10d\n' "$holder_pid" >"/run/lock/LCK..pts_$n"
done
echo "held: $(cat "$work/held"); locks for /dev/pts/0 to 63 by process $holder_pid"

status=0
"$port_test" >"$work/shared.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then
    tail -30 "$work/shared.log"
    echo "FAIL: beside the locks the test ended with status $status; expected failures, no abort"
    exit 1
fi
grep -q "is in use by python3 (process $holder_pid)" "$work/shared.log" ||
    { tail -30 "$work/shared.log"; echo "FAIL: the failures do not name the holder"; exit 1; }
grep -q "left through an exception: Unable to open com port" "$work/shared.log" ||
    { tail -30 "$work/shared.log"; echo "FAIL: the refusal is not told as a failure"; exit 1; }
echo "as it is: status $status, $(grep -c '^FAIL!' "$work/shared.log") failures naming the holder"

status=0
"$isolate" "$port_test" >"$work/isolated.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    grep -E '^FAIL|velorin-isolate' "$work/isolated.log" | head -20
    echo "FAIL: under velorin-isolate the test ended with status $status"
    exit 1
fi
echo "PASS: under velorin-isolate the test passes beside the locks and terminals"
