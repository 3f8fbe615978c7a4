#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test through CTest, then builds the Debian package and checks it with lintian, then runs
# each fuzz target for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELORIN_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

# The Debian package as the README makes it (Release, then cpack), in a build folder of its own,
# checked by lintian: an error or a warning fails the run. lintian is not meant to run as root.
package=$(realpath -m "${PACKAGE_BUILD_DIR:-build/package}")
cmake -S . -B "$package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF >/dev/null
cmake --build "$package" -j "$(nproc)"
rm -f "$package"/velorin-panel_*.deb
(cd "$package" && cpack >/dev/null)
deb=$(echo "$package"/velorin-panel_*.deb)
if [ "$(id -u)" -eq 0 ]; then
    # A copy that the unprivileged user can read, wherever the clone is.
    check=$(mktemp -d)
    cp "$deb" "$check/"
    chmod -R a+rX "$check"
    runuser -u nobody -- env HOME="$check" lintian --fail-on error,warning "$check/${deb##*/}" ||
        { rm -rf "$check"; exit 1; }
    rm -rf "$check"
else
    lintian --fail-on error,warning "$deb"
fi
echo "lintian: no error or warning on ${deb##*/}"

# Then each fuzz target for 30 s (its own clang build in build/fuzz).
scripts/fuzz.sh 30
