#!/usr/bin/env bash
# The real program under Xvfb, ended by SIGTERM, SIGINT and SIGHUP in the middle of a lighting ramp:
# exit code 0, no frame after the signal, the port's lock file gone, both settings files unchanged.
# Then storms of thousands of these signals at once, from start-up on, while the window runs, and
# from the moment the window is closed: still exit code 0.
# Usage: signal_e2e.sh PANEL DEVSIM WM_CLOSE
set -euo pipefail
panel=$1 devsim=$2 wm_close=$3
source "$(dirname "$0")/common.sh"
fail() {
    echo "FAIL ($sig): $*"
    echo "--- panel's output"; cat "$work/panel.log" 2>/dev/null
    echo "--- windows"; xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null
    echo "--- simulator log"; cat "$work/sim.log" 2>/dev/null
    exit 1
}
dac_frames() { grep -c 'rx .*!Dac' "$work/sim.log" || true; }
dialog_answered() {
    xdotool windowfocus --sync "$1" key Return 2>/dev/null || xdotool key Return 2>/dev/null
    sleep 0.2
    ! xdotool search --onlyvisible --name '^Setup$' >/dev/null
}
frames_over() { [ "$(dac_frames)" -gt "$1" ]; }
# Lock files that name this process, wherever the port layer keeps them.
our_locks() { { grep -lsw "$panel_pid" /run/lock/LCK..* /var/lock/LCK..* || true; } | xargs -r realpath | sort -u; }

# The simulator on a link, the panel started on it with the set-up dialog answered, the main
# window found (main), the settings as they stand once the dialog has stored the port's, and the
# lock files that name the panel (locks).
start_window() {
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    "$devsim" --link "$work/run/tty" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 5 test -e "$work/run/tty" || fail "simulator did not start"
    printf '[ComPort]\r\nPort=%s\r\n' "$work/run/tty" >test.ini
    printf '[Edits]\r\ntxtSetNameLed=Свет\r\ntxtSetAdrLed=3\r\n' >options.ini

    "$panel" >"$work/panel.log" 2>&1 &
    panel_pid=$!
    dialog=$(window_named 20 '^Setup$') || fail "no set-up dialog"
    # Return until the dialog has gone: the first may come before it takes keys.
    wait_for 20 dialog_answered "$dialog" || fail "set-up dialog not answered"
    main=$(window_named 20 'ВЕЛОРИН') || fail "no main window"
    cp test.ini test.ini.before && cp options.ini options.ini.before
    locks=$(our_locks)
    [ -n "$locks" ] || fail "no lock file names the running program"
}
# The panel ended with exit code 0 within the time given, its locks gone and both files as they
# were; then the simulator goes.
ended_cleanly() { # seconds what
    local status=0
    timeout "$1" tail --pid="$panel_pid" -f /dev/null || fail "still running $1 s after $2"
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "exit code $status after $2"
    for lock in $locks; do [ ! -e "$lock" ] || fail "lock file left: $lock"; done
    cmp -s test.ini test.ini.before || fail "test.ini changed at shutdown"
    cmp -s options.ini options.ini.before || fail "options.ini changed at shutdown"
}
stop_simulator() {
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
    sim_pid=
}

run_once() { # signal
    sig=$1
    start_window
    eval "$(xdotool getwindowgeometry --shell "$main")"
    local wx=$X wy=$Y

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
    ended_cleanly 10 "SIG$sig"
    sleep 0.3 # anything still on the line reaches the simulator
    [ "$(dac_frames)" -eq "$n" ] || fail "frames after the signal: $(dac_frames) against $n"
    stop_simulator
    echo "ok: SIG$sig during a ramp: exit 0, $n frames, lock gone, files unchanged"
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
storm_with_window() { # when: loop or close
    sig="storm ($1)"
    start_window
    [ "$1" = close ] && "$wm_close" "$main"
    sent=$(storm 20000)
    ended_cleanly 20 "$sent signals"
    stop_simulator
    echo "ok: $sent signals $([ "$1" = close ] && echo "from the close on" || echo "on the running window"): exit 0, lock gone, files unchanged"
}
# Signals while the program starts: one SIGTERM while the set-up dialog waits, or a storm from the
# moment the program handles them, long before its dialog. It ends at once with code 0, before it
# stores the port settings or opens the port.
at_start_up() { # one | storm
    sig="$1 at start-up"
    rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
    printf '[ComPort]\r\nPort=/dev/ttyNOSUCH7\r\n' >test.ini
    cp test.ini test.ini.before
    "$panel" >"$work/panel.log" 2>&1 &
    panel_pid=$!
    local what
    if [ "$1" = one ]; then
        window_named 20 '^Setup$' >/dev/null || fail "no set-up dialog"
        kill -TERM "$panel_pid"
        what="SIGTERM in the set-up dialog"
    else
        for _ in $(seq 2000); do handlers_installed && break; sleep 0.005; done
        handlers_installed || fail "no handler for the termination signals"
        what="$(storm 20000) signals from start-up on"
    fi
    local status=0
    timeout 20 tail --pid="$panel_pid" -f /dev/null || fail "still running 20 s after $what"
    wait "$panel_pid" || status=$?
    panel_pid=
    [ "$status" -eq 0 ] || fail "exit code $status after $what"
    cmp -s test.ini test.ini.before || fail "test.ini stored after the signal"
    [ ! -e options.ini ] || fail "options.ini written"
    echo "ok: $what: exit 0, nothing stored"
}

sig=-
for s in TERM INT HUP; do run_once "$s"; done
at_start_up one
storms=${SIGNAL_STORMS:-3}
for _ in $(seq "$storms"); do
    at_start_up storm
    storm_with_window loop
    storm_with_window close
done
echo "PASS: SIGTERM, SIGINT and SIGHUP end the program cleanly, one at a time and in storms"
