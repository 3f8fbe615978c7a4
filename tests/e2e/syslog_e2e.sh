#!/usr/bin/env bash
# The real program under Xvfb against the simulator, with a datagram socket bound where
# syslog(3) writes: the start and an alarm arrive as lines of the system log. Runs only where
# /dev/log is free; where a logger of the machine has it, the check is skipped (exit code 77).
# Usage: syslog_e2e.sh PANEL DEVSIM LOG_CATCH WM_CLOSE
set -euo pipefail
panel=$1 devsim=$2 log_catch=$3 wm_close=$4
source "$(dirname "$0")/common.sh"
fail() { echo "FAIL: $*"; echo "--- log"; cat "$work/log.txt" 2>/dev/null; exit 1; }

"$log_catch" "$work/log.txt" >"$work/catch.out" 2>&1 &
catch_pid=$!
stop_catch() {
    kill "$catch_pid" 2>/dev/null && wait "$catch_pid" 2>/dev/null
    return 0
}
trap 'stop_catch; cleanup' EXIT
bound_or_gone() { grep -qx ready "$work/catch.out" || ! kill -0 "$catch_pid" 2>/dev/null; }
wait_for 5 bound_or_gone
grep -qx ready "$work/catch.out" || {
    status=0
    wait "$catch_pid" || status=$?
    if [ "$status" -eq 77 ]; then
        echo "SKIP: $(cat "$work/catch.out") (the check never takes a logger's place)"
        exit 77
    fi
    fail "the log socket could not be bound: $(cat "$work/catch.out")"
}

start_simulator
printf '[Edits]\r\ntxtSetNameSensor=Датчик цеха\r\ntxtSetAdrSensor=2\r\n' |
    iconv -f UTF-8 -t WINDOWS-1251 >"$work/options.ini"
start_panel

# <14>: facility user, level info; <12>: user, warning. The identifier carries the process id.
tag="velorin-panel\\[$panel_pid\\]"
wait_for 10 grep -q "^<14>.* $tag: Started, version [0-9.]*, working folder \"$work\"$" log.txt ||
    fail "no start line"
kill -USR1 "$sim_pid"
wait_for 10 grep -q 'tx .*SENSOR' "$work/sim.log" || fail "no alarm sent"
wait_for 10 grep -q "^<12>.* $tag: Alarm: sensor \"1\", board \"2\" (sensor board \"Датчик цеха\", address \"2\")$" log.txt ||
    fail "no alarm line"

"$wm_close" "$main"
status=0
wait "$panel_pid" || status=$?
panel_pid=
[ "$status" -eq 0 ] || fail "exit code $status"
stop_catch
[ ! -e /dev/log ] || fail "/dev/log left behind"
grep "$tag" log.txt
echo "PASS: the start and the alarm in the system log"
