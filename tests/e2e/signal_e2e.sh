#!/usr/bin/env bash
# The real program under Xvfb, ended by SIGTERM, SIGINT and SIGHUP in the middle of a lighting ramp:
# exit code 0, no frame after the signal, the port's lock file gone, both settings files unchanged.
# Then storms of thousands of these signals at once, from start-up on, while the window runs, and
# from the moment the window is closed: still exit code 0.
# Usage: signal_e2e.sh PANEL DEVSIM WM_CLOSE
set -euo pipefail
panel=$1 devsim=$2 wm_close=$3
source "$(dirname "$0")/common.sh"
fail() { echo "FAIL ($sig): $*"; echo "--- simulator log"; cat "$work/sim.log"; exit 1; }
dac_frames() { grep -c 'rx .*!Dac' "$work/sim.log" || true; }
dialog_answered() {
    xdotool windowfocus --sync "$1" key Return 2>/dev/null || xdotool key Return 2>/dev/null
    sleep 0.2
    ! xdotool search --onlyvisible --name '^Setup$' >/dev/null
}
frames_over() { [ "$(dac_frames)" -gt "$1" ]; }
# Lock files that name this process, wherever the port layer keeps them.
our_locks() { { grep -lsw "$panel_pid" /run/lock/LCK..* /var/lock/LCK..* || true; } | xargs -r realpath | sort -u; }

run_once() { # signal
    sig=$1
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    "$devsim" --link "$work/run/tty" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 5 test -e "$work/run/tty" || fail "simulator did not start"
    printf '[ComPort]\r\nPort=%s\r\n' "$work/run/tty" >test.ini
    printf '[Edits]\r\ntxtSetNameLed=Свет\r\ntxtSetAdrLed=3\r\n' >options.ini

    "$panel" &
    panel_pid=$!
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Setup$' | head -n1) ||
        fail "no set-up dialog"
    # Return until the dialog has gone: the first may come before it takes keys.
    wait_for 20 dialog_answered "$dialog" || fail "set-up dialog not answered"
    main=$(timeout 20 xdotool search --sync --onlyvisible --name 'ВЕЛОРИН' | head -n1) ||
        fail "no main window"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    local wx=$X wy=$Y
    # The settings as they stand once the set-up dialog has stored the port's.
    cp test.ini test.ini.before && cp options.ini options.ini.before
    locks=$(our_locks)
    [ -n "$locks" ] || fail "no lock file names the running program"

    # The lighting page; a 255 s ramp (one frame a second), then СТАРТ.
    xdotool mousemove $(( wx + 180 )) $(( wy + 15 )) click 1
    sleep 0.2
    xdotool mousemove $(( wx + 380 )) $(( wy + 130 )) click 1
    xdotool key --repeat 230 --delay 1 Up
    xdotool mousemove $(( wx + 325 )) $(( wy + 130 )) click 1
    wait_for 5 frames_over 1 || fail "ramp not running"
    local gap
    gap=$(grep 'rx .*!Dac' "$work/sim.log" | tail -2 | awk 'NR == 1 {a = $1} NR == 2 {print $1 - a}')
    [ "$gap" -ge 500 ] || fail "ramp frames $gap ms apart: the duration was not raised"

    # Just after a frame, so that the next one is a second away.
    local n; n=$(dac_frames)
    wait_for 3 frames_over "$n" || fail "ramp stopped by itself"
    n=$(dac_frames)
    kill -"$sig" "$panel_pid"
    local status=0
    timeout 10 tail --pid="$panel_pid" -f /dev/null || fail "still running 10 s after SIG$sig"
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "exit code $status"
    sleep 0.3 # anything still on the line reaches the simulator
    [ "$(dac_frames)" -eq "$n" ] || fail "frames after the signal: $(dac_frames) against $n"
    for lock in $locks; do [ ! -e "$lock" ] || fail "lock file left: $lock"; done
    cmp -s test.ini test.ini.before || fail "test.ini changed at shutdown"
    cmp -s options.ini options.ini.before || fail "options.ini changed at shutdown"

    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
    sim_pid=
    echo "ok: SIG$sig during a ramp: exit 0, $n frames, lock gone, files unchanged"
}

# A signal while the set-up dialog waits: the program ends at once with code 0, before it stores
# the port settings or opens the port.
during_setup() {
    sig=TERM
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    printf '[ComPort]\r\nPort=/dev/ttyNOSUCH7\r\n' >test.ini
    cp test.ini test.ini.before
    "$panel" &
    panel_pid=$!
    timeout 20 xdotool search --sync --onlyvisible --name '^Setup$' >/dev/null || fail "no set-up dialog"
    kill -TERM "$panel_pid"
    local status=0
    timeout 10 tail --pid="$panel_pid" -f /dev/null || fail "still running 10 s after SIGTERM"
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "exit code $status"
    cmp -s test.ini test.ini.before || fail "test.ini stored after the signal"
    [ ! -e options.ini ] || fail "options.ini written"
    echo "ok: SIGTERM in the set-up dialog: exit 0, nothing stored"
}

# The process has its own handler for SIGHUP, SIGINT and SIGTERM (bits 1, 2 and 15 of SigCgt).
handlers_installed() {
    local mask
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$panel_pid/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (16#$mask & 0x4003) == 0x4003 ))
}
# SIGTERM, SIGINT and SIGHUP in turn, as fast as the shell sends them, until the process is gone or
# the count is reached; prints how many were sent.
storm() { # count
    local names=(TERM INT HUP) sent=0
    while [ "$sent" -lt "$1" ] && kill -s "${names[sent % 3]}" "$panel_pid" 2>/dev/null; do
        sent=$((sent + 1))
    done
    echo "$sent"
}
storm_end() { # what
    local status=0
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "$1: still running 20 s after the storm"
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "$1: exit code $status after $sent signals"
}
storm_with_window() { # when: loop or close
    sig="storm ($1)"
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    "$devsim" --link "$work/run/tty" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 5 test -e "$work/run/tty" || fail "simulator did not start"
    printf '[ComPort]\r\nPort=%s\r\n' "$work/run/tty" >test.ini
    printf '[Edits]\r\ntxtSetNameLed=Свет\r\ntxtSetAdrLed=3\r\n' >options.ini
    "$panel" &
    panel_pid=$!
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Setup$' | head -n1) ||
        fail "no set-up dialog"
    wait_for 20 dialog_answered "$dialog" || fail "set-up dialog not answered"
    main=$(timeout 20 xdotool search --sync --onlyvisible --name 'ВЕЛОРИН' | head -n1) ||
        fail "no main window"
    cp test.ini test.ini.before && cp options.ini options.ini.before
    locks=$(our_locks)
    [ -n "$locks" ] || fail "no lock file names the running program"
    [ "$1" = close ] && "$wm_close" "$main"
    sent=$(storm 20000)
    storm_end "$1"
    for lock in $locks; do [ ! -e "$lock" ] || fail "lock file left: $lock"; done
    cmp -s test.ini test.ini.before || fail "test.ini changed at shutdown"
    cmp -s options.ini options.ini.before || fail "options.ini changed at shutdown"
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
    sim_pid=
    echo "ok: $sent signals $( [ "$1" = close ] && echo "from the close on" || echo "on the running window"): exit 0, lock gone, files unchanged"
}
# From the moment the program handles these signals, long before its set-up dialog.
storm_from_start_up() {
    sig="storm (start-up)"
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    printf '[ComPort]\r\nPort=/dev/ttyNOSUCH7\r\n' >test.ini
    cp test.ini test.ini.before
    "$panel" &
    panel_pid=$!
    for _ in $(seq 2000); do handlers_installed && break; sleep 0.005; done
    handlers_installed || fail "no handler for the termination signals"
    sent=$(storm 20000)
    storm_end "start-up"
    cmp -s test.ini test.ini.before || fail "test.ini stored after the signal"
    [ ! -e options.ini ] || fail "options.ini written"
    echo "ok: $sent signals from start-up on: exit 0, nothing stored"
}

sig=-
for s in TERM INT HUP; do run_once "$s"; done
during_setup
storms=${SIGNAL_STORMS:-3}
for _ in $(seq "$storms"); do
    storm_from_start_up
    storm_with_window loop
    storm_with_window close
done
echo "PASS: SIGTERM, SIGINT and SIGHUP end the program cleanly, one at a time and in storms"
