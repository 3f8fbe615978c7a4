#!/usr/bin/env bash
# Renders the set-up dialog and the four pages of the window under Xvfb into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF >/dev/null
cmake --build "$build" --target velorin-screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/tools/screenshots/velorin-screenshots" docs/screenshots
