#!/usr/bin/env bash
# scripts/run.sh as a user runs it, under Xvfb, on a build and a working folder of the test's own:
# test.ini's Port= is pointed at the simulator with every other byte kept; a second run.sh in the
# same folder is refused and leaves the first demo's link, log and simulator alone; and after the
# simulator is gone, closing the panel still ends run.sh with exit code 0.
# Usage: run_demo.sh BUILD_DIR WM_CLOSE
set -euo pipefail
build=$1 wm_close=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/common.sh"
fail() {
    echo "FAIL: $*"
    for f in run.out second.out devsim.log; do
        [ -f "$work/$f" ] && { echo "--- $f"; cat "$work/$f"; }
    done
    exit 1
}
gone() { ! kill -0 "$1" 2>/dev/null; }
demo() { BUILD_DIR=$build VELORIN_WORKDIR=$work "$root/scripts/run.sh"; }

# The operator's test.ini: Windows-1251 text with CRLF ends, a port chosen once in the dialog, a
# comment ("; Порт"), another section with a Port= of its own, and no line end at the very end.
ini_with_port() {
    printf '; \xcf\xee\xf0\xf2\r\n[Other]\r\nPort=keep\r\n[ComPort]\r\nPort=%s\r\n' "$1"
    printf 'BaudRate=19200\r\nParity=None\r\n\r\n[Edits]\r\nName=\xd0\xc5\xcb\xc5'
}
ini_with_port /dev/ttyUSB0 >"$work/test.ini"
chmod 640 "$work/test.ini"
ini_with_port "$work/ttyVELORIN" >"$work/expected.ini"

demo >"$work/run.out" 2>&1 &
run_pid=$!
dialog=$(window_named 120 '^Setup$') || fail "no set-up dialog"
cmp "$work/test.ini" "$work/expected.ini" || fail "test.ini not pointed at the simulator as expected"
[ "$(stat -c %a "$work/test.ini")" = 640 ] || fail "test.ini lost its mode"
sim_pid=$(cat "$work/ttyVELORIN.lock")
link_before=$(readlink "$work/ttyVELORIN")

# A second demo in the same folder: refused, with the first one's link, log and simulator kept.
status=0
demo >"$work/second.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "second run.sh exit code $status, expected 1"
grep -q 'still running' "$work/second.out" || fail "second run.sh does not say why it stopped"
[ "$(readlink "$work/ttyVELORIN")" = "$link_before" ] || fail "the first demo's link was replaced"
grep -q 'start .*link' "$work/devsim.log" || fail "the first demo's log was cut short"
kill -USR1 "$sim_pid"
wait_for 5 grep -q 'alarm .*SIGUSR1' "$work/devsim.log" || fail "the first simulator stopped working"
xdotool search --name '^Setup$' | grep -qvx "$dialog" && fail "a second panel was started"

xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || xdotool key Return
main=$(window_named 30 'ВЕЛОРИН') || fail "no main window"
panel_pid=$(xdotool getwindowpid "$main") || panel_pid=

# The simulator goes first. The panel may say that the device is lost (a box titled with the
# program's name): it is acknowledged as an operator would, and the window is closed as a
# window manager closes it, until run.sh has ended.
kill "$sim_pid"
wait_for 10 test ! -e "$work/ttyVELORIN.lock" || fail "the simulator did not stop"
sim_pid=
boxes() { xdotool search --onlyvisible --name '^velorin-panel$' 2>/dev/null; }
wait_for 5 boxes >/dev/null || true
for _ in $(seq 60); do
    gone "$run_pid" && break
    for box in $(boxes); do
        xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    done
    "$wm_close" "$main" 2>/dev/null || true
    sleep 0.5
done
gone "$run_pid" || fail "run.sh did not end after the panel was closed"
status=0
wait "$run_pid" || status=$?
run_pid= panel_pid=
[ "$status" -eq 0 ] || fail "run.sh exit code $status after a clean close"
echo "PASS: test.ini pointed at the link, second demo refused, exit code 0 with the simulator gone"
