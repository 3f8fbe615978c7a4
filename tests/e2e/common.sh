# Sourced by the end-to-end scripts: a work folder removed at exit, the processes they started
# (panel_pid, sim_pid, run_pid) ended at exit, a poll for a condition, a window found by its
# name, and the panel started as an operator starts it.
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
# The panel ($panel) started in the work folder, its set-up dialog answered with Return, and its
# main window found: panel_pid and main. Calls the script's fail when a window does not come.
start_panel() {
    cd "$work"
    "$panel" &
    panel_pid=$!
    local dialog
    dialog=$(window_named 20 '^Setup$') || fail "no set-up dialog"
    xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || xdotool key Return
    main=$(window_named 20 'ВЕЛОРИН') || fail "no main window"
}
