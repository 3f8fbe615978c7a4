#!/usr/bin/env bash
# The real program under Xvfb, driven from outside with xdotool against the device simulator: the
# set-up dialog, a relay temperature query, an alarm, and a normal close with exit code 0.
# Usage: panel_e2e.sh PANEL DEVSIM WM_CLOSE
set -euo pipefail
panel=$1 devsim=$2 wm_close=$3
source "$(dirname "$0")/common.sh"
fail() { echo "FAIL: $*"; echo "--- simulator log"; cat "$work/sim.log"; exit 1; }

start_simulator

start_panel
eval "$(xdotool getwindowgeometry --shell "$main")"
wx=$X wy=$Y
grep -q 'Port=' "$work/test.ini" && grep -q 'BaudRate=9600' "$work/test.ini" || fail "test.ini not stored"
sleep 0.3
[ "$(red_pixels 0 0 473 398)" -eq 0 ] || fail "status text before any reply"

# The relay tab, then "ПОЛУЧИТЬ ТЕМПЕРАТУРУ".
xdotool mousemove $(( wx + 25 )) $(( wy + 15 )) click 1
sleep 0.2
xdotool mousemove $(( wx + 235 )) $(( wy + 319 )) click 1
wait_for 5 grep -q 'rx .*!GetC_1' "$work/sim.log" || fail "query frame not received"
wait_for 5 grep -q 'tx .*TEMP' "$work/sim.log" || fail "no reply sent"
wait_for 20 test "$(red_pixels 60 75 400 30)" -gt 100 || fail "temperature not shown"

# The settings tab again, then an alarm brings the sensor page up with its red text.
xdotool mousemove $(( wx + 265 )) $(( wy + 15 )) click 1
sleep 0.2
[ "$(red_pixels 0 0 473 398)" -eq 0 ] || fail "settings page shows red text"
kill -USR1 "$sim_pid"
wait_for 5 grep -q 'tx .*SENSOR' "$work/sim.log" || fail "no alarm sent"
wait_for 20 test "$(red_pixels 70 95 400 30)" -gt 100 || fail "alarm not shown"

# Closed as a window manager would close it: exit code 0, nothing written to options.ini.
"$wm_close" "$main"
status=0
wait "$panel_pid" || status=$?
panel_pid=
[ "$status" -eq 0 ] || fail "exit code $status"
[ ! -e "$work/options.ini" ] || fail "options.ini written at shutdown"
echo "PASS: dialog, query, alarm and close"
