#!/usr/bin/env bash
# Renders the set-up dialog and the four pages of the window under Xvfb into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
Usage: scripts/screenshots.sh
Builds the screenshot renderer (preset "release") and renders the set-up dialog and the four
pages of the window under Xvfb into docs/screenshots/. Takes no arguments.
Environment: BUILD_DIR (default build/release).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
[ $# -eq 0 ] || { echo "screenshots.sh: unknown argument: $1" >&2; usage >&2; exit 2; }

scripts/deps.sh
build=${BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target velorin-screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/tools/screenshots/velorin-screenshots" docs/screenshots
