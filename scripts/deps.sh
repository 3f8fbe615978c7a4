#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the panel need, only those missing.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/deps.sh
Installs the Debian packages that the build, the tests, the benchmarks and the panel need, only
those missing (with sudo unless run as root). Takes no arguments.
USAGE
}
case "${1-}" in
-h | --help) usage && exit 0 ;;
esac
[ $# -eq 0 ] || { echo "deps.sh: unknown argument: $1" >&2; usage >&2; exit 2; }

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6
    libasound2-dev libgl-dev libx11-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick dbus-daemon
    libbenchmark-dev libxtst-dev libxdamage-dev python3 valgrind strace linux-perf
    qt6-qpa-plugins qt6-translations-l10n
    clang-14 libclang-rt-14-dev e2fsprogs acl
    lintian desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
