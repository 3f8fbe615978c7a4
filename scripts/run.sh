#!/usr/bin/env bash
# Installs what is missing, builds, starts the device simulator on a pseudo-terminal and the panel
# in a working folder whose test.ini points at it. Closing the panel stops the simulator.
# BUILD_DIR (default build/release) and VELORIN_WORKDIR (default run/) choose the build folder and
# the working folder; an existing build folder keeps its own configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
    cat <<'USAGE'
Usage: scripts/run.sh
Installs what is missing, builds the panel and the device simulator (preset "release" in
build/release), starts the simulator on a pseudo-terminal linked at run/ttyVELORIN, points Port=
in run/test.ini at it (the other settings stay) and starts the panel in run/. Closing the panel
stops the simulator. Needs a display. Takes no arguments.
Environment: BUILD_DIR (default build/release; an existing build folder keeps its own
configuration), VELORIN_WORKDIR (default run/).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
[ $# -eq 0 ] || { echo "run.sh: unknown argument: $1" >&2; usage >&2; exit 2; }

# Before anything is built: the panel is a window and needs somewhere to show it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this from a desktop session (or set DISPLAY), or under a virtual" \
        "display: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

scripts/deps.sh
build=$(realpath -m "${BUILD_DIR:-build/release}")
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" --target velorin-panel velorin-devsim velorin-ini

work=$(realpath -m "${VELORIN_WORKDIR:-$root/run}")
mkdir -p "$work"
port="$work/ttyVELORIN"

# Until the simulator has the link, its output goes to a file of its own: a demo that is already
# running in this folder keeps its link, and its log is not cut short by this one.
starting=$(mktemp "$work/devsim.log.XXXXXX")
chmod "$(printf %o $(( 0666 & ~0$(umask) )))" "$starting" # as a log made by ">" would be
"$build/tools/devsim/velorin-devsim" --link "$port" --alarm-every 60 >"$starting" 2>&1 &
sim=$!
stop_simulator() {
    local status=$?
    # The simulator may be gone already; that is no failure of the demo.
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    rm -f "$starting"
    exit "$status"
}
trap stop_simulator EXIT
for _ in $(seq 200); do
    grep -q '^PTY ' "$starting" && break
    if ! kill -0 "$sim" 2>/dev/null; then
        cat "$starting" >&2
        exit 1
    fi
    sleep 0.05
done
if ! grep -q '^PTY ' "$starting"; then
    cat "$starting" >&2
    echo "The simulator did not start within 10 s." >&2
    exit 1
fi
mv -f "$starting" "$work/devsim.log"

# The demo always offers the simulator: Port= is pointed at its link on every start, by the
# panel's own INI layer; the other settings in test.ini stay as they are. A new test.ini gets the
# panel's default line settings beside it.
ini=("$build/tools/ini/velorin-ini" "$work/test.ini" ComPort "Port=$port")
if [ ! -e "$work/test.ini" ] && [ ! -L "$work/test.ini" ]; then
    ini+=(BaudRate=9600 StopBits=1 DataBits=8 Parity=None FlowControl=None)
fi
"${ini[@]}"

echo "Simulated devices on $port (log: $work/devsim.log); working folder $work"
cd "$work"
"$build/src/velorin-panel"
