#!/usr/bin/env bash
# The real program under Xvfb against the simulator, on a session bus of the test's own with a
# notification service of its own (notify_catch): an alarm from the simulator while another
# window has the focus and covers the panel's status text gives one critical notification that
# names the sensor and the sensor board, markup in the stored name escaped; a click on it brings
# the panel's window over the other one, its alarm text in view; the panel's close withdraws it.
# Started again with --no-notifications, the same alarm gives none.
# (With no window manager the X server keeps the focus where it is: a program's own focus
# request carries the time of the last event it saw, older than the other window's focus.)
# Usage: notify_e2e.sh PANEL DEVSIM NOTIFY_CATCH WM_CLOSE BUS_CONFIG
set -euo pipefail
panel=$1 devsim=$2 notify_catch=$3 wm_close=$4 bus_config=$5
source "$(dirname "$0")/common.sh"
fail() {
    echo "FAIL: $*"
    echo "--- notification service"; cat "$work/notify.txt" 2>/dev/null
    echo "--- simulator log"; cat "$work/sim.log" 2>/dev/null
    exit 1
}
bus_pid= catch_pid= other_pid=
stop_ours() {
    local pid
    for pid in "$other_pid" "$catch_pid" "$bus_pid"; do
        [ -n "$pid" ] || continue
        # Ended by the signal: its status is not this script's.
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
}
trap 'stop_ours; cleanup' EXIT

# The bus, with nothing on it but the service.
dbus-daemon --config-file="$bus_config" --nofork --print-address \
    --address="unix:path=$work/bus" >"$work/bus.out" 2>"$work/bus.err" &
bus_pid=$!
wait_for 10 grep -q "^unix:path=$work/bus" "$work/bus.out" ||
    fail "no session bus: $(cat "$work/bus.err")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
"$notify_catch" "$work/notify.txt" >"$work/catch.out" 2>&1 &
catch_pid=$!
wait_for 10 grep -qx ready "$work/catch.out" || fail "no notification service: $(cat "$work/catch.out")"

start_simulator
printf '[Edits]\r\ntxtSetNameSensor=Датчик <b>цеха</b>\r\ntxtSetAdrSensor=2\r\n' |
    iconv -f UTF-8 -t WINDOWS-1251 >"$work/options.ini"

# Another window has the focus when the alarm comes.
xmessage -geometry 460x120 "другое окно" &
other_pid=$!
other=$(window_named 20 '^xmessage$') || fail "no other window"
# The other window in front with the focus, over the panel's sensor status text or beside it.
other_in_front() { # over|beside
    if [ "$1" = over ]; then
        xdotool windowmove --sync "$other" $(( wx + 60 )) $(( wy + 80 ))
    else
        xdotool windowmove --sync "$other" 700 550
    fi
    xdotool windowraise "$other" windowfocus --sync "$other"
    wait_for 5 test "$(xdotool getwindowfocus)" = "$other" || fail "the other window has no focus"
}
alarm() {
    local before
    before=$(grep -c 'tx .*SENSOR' "$work/sim.log" || true)
    kill -USR1 "$sim_pid"
    wait_for 5 test "$(grep -c 'tx .*SENSOR' "$work/sim.log")" -gt "$before" || fail "no alarm sent"
}
alarm_text_seen() { test "$(red_pixels 70 95 400 30)" -gt 100; }
started() {
    start_panel
    eval "$(xdotool getwindowgeometry --shell "$main")"
    wx=$X wy=$Y
}
close_panel() {
    "$wm_close" "$main"
    local status=0
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "exit code $status"
}

started
other_in_front over
alarm
expected='Notify summary="Тревога: сработал датчик 1 платы №2" body="Радио-датчик «Датчик &lt;b&gt;цеха&lt;/b&gt;», адрес 2" app_name="Панель ВЕЛОРИН" app_icon="velorin-panel" replaces_id=0 actions=[default,Показать] hints={desktop-entry=QString:velorin-panel,urgency=uchar:2} expire_timeout=0 -> id 1'
wait_for 10 grep -qxF "$expected" "$work/notify.txt" || fail "no notification for the alarm"
[ "$(grep -c '^Notify' "$work/notify.txt")" -eq 1 ] || fail "more than one notification"
! alarm_text_seen || fail "the alarm text is not covered by the other window"

# The operator clicks it: the panel comes in front, its alarm text in view.
kill -USR1 "$catch_pid"
wait_for 10 alarm_text_seen || fail "the panel did not come back in front"

close_panel
wait_for 5 grep -qx 'CloseNotification 1' "$work/notify.txt" || fail "not withdrawn at the end"
cat "$work/notify.txt"

# Turned off: the same alarm, shown in the window, and nothing on the desktop.
: >"$work/notify.txt"
panel_args=(--no-notifications)
started
other_in_front beside
alarm
wait_for 20 alarm_text_seen || fail "alarm not shown"
close_panel
[ ! -s "$work/notify.txt" ] || fail "notified although turned off"
echo "PASS: an alarm behind another window notified, clicked back in front, withdrawn; none when turned off"
