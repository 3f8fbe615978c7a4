# Sourced by the end-to-end scripts: a work folder removed at exit, the processes they started
# (panel_pid, sim_pid, run_pid) ended at exit, a poll for a condition, a window found by its
# name, the simulator and the port settings for it, the red text in the panel's window, and the
# panel started as an operator starts it.
work=$(mktemp -d)
cleanup() {
    set +e
    local pid
    for pid in "${panel_pid:-}" "${sim_pid:-}" "${run_pid:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
wait_for() { # seconds command...
    local t=$1; shift
    for _ in $(seq $(( t * 20 ))); do "$@" && return 0; sleep 0.05; done
    return 1
}
# The id of the first window on screen whose name matches, waited for up to the given seconds.
window_named() { # seconds name-pattern
    timeout "$1" xdotool search --sync --onlyvisible --name "$2" | head -n1
}
# The simulator ($devsim) on a link in the work folder, and test.ini pointing the panel at it:
# sim_pid. Calls the script's fail when it does not start.
start_simulator() {
    "$devsim" --link "$work/tty" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 5 test -e "$work/tty" || fail "simulator did not start"
    printf '[ComPort]\r\nPort=%s\r\n' "$work/tty" >"$work/test.ini"
}
# Red pixels in a band of the window at wx, wy: the status labels are the only red text.
red_pixels() { # x y w h
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "$3x$4+$(( wx + $1 ))+$(( wy + $2 ))" +repage -fuzz 25% \
        -fill black +opaque red -fill white -opaque red -format '%[fx:round(mean*w*h)]' info:
}
# The panel ($panel, with the arguments in panel_args if any) started in the work folder, its
# set-up dialog answered with Return, and its main window found: panel_pid and main. Calls the
# script's fail when a window does not come.
start_panel() {
    cd "$work"
    "$panel" ${panel_args[@]+"${panel_args[@]}"} &
    panel_pid=$!
    local dialog
    dialog=$(window_named 20 '^Setup$') || fail "no set-up dialog"
    xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || xdotool key Return
    main=$(window_named 20 'ВЕЛОРИН') || fail "no main window"
}
