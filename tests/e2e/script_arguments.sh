#!/usr/bin/env bash
# Every script in scripts/ answers --help with its usage, and refuses an argument it does not take
# with exit code 2, both at once: before it installs, builds or runs anything.
# Usage: script_arguments.sh
set -uo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=1; }
for script in "$scripts"/*; do
    name=${script##*/}
    [ -x "$script" ] || { fail "$name is not executable"; continue; }
    out=$(timeout 20 "$script" --help 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$name --help: exit code $status"
    grep -q "^Usage: scripts/$name" <<<"$out" || fail "$name --help does not print its usage"
    for wrong in --no-such-option no-such-argument; do
        out=$(timeout 20 "$script" "$wrong" 2>&1)
        status=$?
        [ "$status" -eq 2 ] || fail "$name $wrong: exit code $status, expected 2"
        grep -q "^Usage: scripts/$name" <<<"$out" || fail "$name $wrong does not show the usage"
    done
done
[ "$failed" -eq 0 ] && echo "PASS: $(ls "$scripts" | wc -l) scripts answer --help and refuse what they do not take"
exit "$failed"
