#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test through CTest, then builds the Debian package and checks it with lintian, then runs
# each fuzz target for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
Usage: scripts/test.sh [CTEST_OPTION...]
Builds with the preset "test" (Debug, AddressSanitizer, UndefinedBehaviorSanitizer) and runs every
test through CTest, each under velorin-isolate; then builds the Debian package with the preset
"package", checks it with lintian (an error or a warning fails the run), and runs each fuzz target
for 30 s (scripts/fuzz.sh 30).
Options are passed to ctest as they are, e.g. scripts/test.sh -R tst_inifile; one that ctest does
not know is refused before anything is built.
Environment: BUILD_DIR (default build/test), PACKAGE_BUILD_DIR (default build/package).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
# ctest itself ignores what it does not know; refused here, before minutes of building.
help=$(ctest --help)
known=$(grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' <<<"$help" | tr -d ' ,' | sort -u)
with_value=$(grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]* <' <<<"$help" | tr -d ' ,<' | sort -u)
value_due=
for argument in "$@"; do
    if [ -n "$value_due" ]; then
        value_due=
        continue
    fi
    case $argument in
    --*=*) option=${argument%%=*} ;;
    -*) option=$argument ;;
    *) option= ;;
    esac
    # A short option may carry its value: -j2, -Rtst_.
    if [ -n "$option" ] && ! grep -qxF -- "$option" <<<"$known" && [[ $option != --* ]] &&
        grep -qxF -- "${option:0:2}" <<<"$with_value"; then
        continue
    fi
    if [ -z "$option" ] || ! grep -qxF -- "$option" <<<"$known"; then
        echo "test.sh: ctest does not take $argument here" >&2
        usage >&2
        exit 2
    fi
    [ "$option" = "$argument" ] && grep -qxF -- "$option" <<<"$with_value" && value_due=$option
done
if [ -n "$value_due" ]; then
    echo "test.sh: ctest's $value_due needs a value" >&2
    usage >&2
    exit 2
fi

scripts/deps.sh
build=${BUILD_DIR:-build/test}
cmake --preset test -B "$build"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

# The Debian package as the README makes it (Release, then cpack), in a build folder of its own,
# checked by lintian: an error or a warning fails the run. lintian is not meant to run as root.
package=$(realpath -m "${PACKAGE_BUILD_DIR:-build/package}")
cmake --preset package -B "$package" >/dev/null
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
