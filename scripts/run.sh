#!/usr/bin/env bash
# Installs what is missing, builds, starts the device simulator on a pseudo-terminal and the panel
# in a working folder whose test.ini points at it. Closing the panel stops the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF >/dev/null
cmake --build "$build" --target velorin-panel velorin-devsim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this from a desktop session (or set DISPLAY)." >&2
    exit 1
fi

work=${VELORIN_WORKDIR:-$root/run}
mkdir -p "$work"
port="$work/ttyVELORIN"

"$root/$build/tools/devsim/velorin-devsim" --link "$port" --alarm-every 60 >"$work/devsim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "$port" ] && break
    kill -0 "$sim" 2>/dev/null || { cat "$work/devsim.log" >&2; exit 1; }
    sleep 0.05
done

# An existing test.ini is the operator's: it is kept as it is.
if [ ! -f "$work/test.ini" ]; then
    printf '[ComPort]\r\nPort=%s\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n' \
        "$port" >"$work/test.ini"
fi

echo "Simulated devices on $port (log: $work/devsim.log); working folder $work"
cd "$work"
"$root/$build/src/velorin-panel"
