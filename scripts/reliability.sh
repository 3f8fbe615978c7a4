#!/usr/bin/env bash
# The long reliability run: every fuzz target for FUZZ_SECONDS (default 600), the fault tests with
# the kill-during-save check repeated KILL_SAVES times (default 500), and a soak of SOAK_SECONDS
# (default 1800) of the real window against the device simulator. The figures it measured replace
# the "Last run" section of docs/reliability.md.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    cat <<'USAGE'
Usage: scripts/reliability.sh [fuzz] [faults] [soak]
The long reliability run: each fuzz target for FUZZ_SECONDS (default 600); the fault tests, with
the kill-during-save check repeated KILL_SAVES times (default 500), in the test build (preset
"test"); and a soak of SOAK_SECONDS (default 1800) of the real window against the device simulator
(preset "soak"). It rewrites the "Last run" section of docs/reliability.md.
With no argument all three parts run; parts named alone run again, and the others are reported
from their last run in build/reliability.
Environment: FUZZ_SECONDS, KILL_SAVES, SOAK_SECONDS, TEST_BUILD_DIR (default build/test),
SOAK_BUILD_DIR (default build/soak), RELIABILITY_OUT (default build/reliability).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
for part in "$@"; do
    case $part in
    fuzz | faults | soak) ;;
    *) echo "reliability.sh: no part $part" >&2; usage >&2; exit 2 ;;
    esac
done

fuzz_seconds=${FUZZ_SECONDS:-600}
kills=${KILL_SAVES:-500}
soak_seconds=${SOAK_SECONDS:-1800}
test_build=${TEST_BUILD_DIR:-build/test}
soak_build=${SOAK_BUILD_DIR:-build/soak}
out=${RELIABILITY_OUT:-build/reliability}
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(fuzz faults soak)
runs() { [[ " ${parts[*]} " == *" $1 "* ]]; }

scripts/deps.sh
mkdir -p "$out"
stamp() { date -u '+%Y-%m-%d %H:%M UTC' >"$out/$1.date"; }

# The fault tests run with the sanitizers, as in the test suite; the soak runs without them, since
# AddressSanitizer holds freed memory back and would hide what the memory figures are for.
cmake --preset test -B "$test_build" >/dev/null
cmake --build "$test_build" --target tst_reliability
cmake --preset soak -B "$soak_build" >/dev/null
cmake --build "$soak_build" --target tst_reliability_soak velorin-devsim

if runs fuzz; then
    stamp fuzz
    scripts/fuzz.sh "$fuzz_seconds" | tee "$out/fuzz.txt"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if runs faults; then
    stamp faults
    VELORIN_KILL_SAVES=$kills "$test_build/tests/tst_reliability" >"$out/faults.txt" 2>&1 ||
        { tail -40 "$out/faults.txt" >&2; exit 1; }
fi
if runs soak; then
    stamp soak
    # QtTest stops a test function after 5 minutes unless told otherwise.
    QTEST_FUNCTION_TIMEOUT=$(((soak_seconds + 300) * 1000)) VELORIN_SOAK_SECONDS=$soak_seconds \
        "$soak_build/tests/tst_reliability_soak" >"$out/soak.txt" 2>&1 ||
        { tail -40 "$out/soak.txt" >&2; exit 1; }
fi

# Figures.
field() { sed -n "s/.*[ ]$1=\([^ ]*\).*/\1/p" "$2" | tail -1; }
rows=$(grep -c '^PASS   : TestReliability::[a-zA-Z]*([^)]' "$out/faults.txt" || true)
kill_line() { grep -o "killedDuringSave($1) [0-9]* kills, .*behind" "$out/faults.txt" | tail -1 |
    cut -d' ' -f2-; }
soak="$out/soak.txt"
section="$out/section.md"
{
    echo "## Last run"
    echo
    echo "Measured by \`scripts/reliability.sh\`: fuzzing on $(cat "$out/fuzz.date")," \
         "fault tests on $(cat "$out/faults.date"), soak on $(cat "$out/soak.date")."
    echo
    echo "| What | Figure |"
    echo "|---|---|"
    while read -r _ target secs execs corpus status; do
        echo "| fuzz target \`${target#target=}\` | ${execs#execs=} executions in ${secs#seconds=} s," \
             "corpus ${corpus#corpus=} inputs, ${status#status=} findings |"
    done < <(grep '^FUZZ ' "$out/fuzz.txt" | sed 's/status=0$/status=no/')
    echo "| fault cases in \`tst_reliability\` (device loss, port faults, damaged, read-only and" \
         "half-written files), all passed | $rows |"
    echo "| kill during a save, file replaced | $(kill_line replaced); every time the file was the last save or the next, whole |"
    echo "| kill during a save, hard-linked file written in place (at least 200 kills) | $(kill_line 'in place'); every time the file was the last save or the next (the new text, or it followed by blanks), never torn |"
    echo "| soak length | $(field seconds "$soak") s against the simulator (--crlf --byte-gap 1 --drop-every 7 --alarm-every 4) |"
    echo "| queries sent / answered and shown | $(field queries "$soak") / $(field answered "$soak") |"
    echo "| replies sent by the simulator | $(field replies_sent "$soak") |"
    echo "| queries the simulator left unanswered (--drop-every) | $(field dropped_by_simulator "$soak") |"
    echo "| queries with no answer shown and no alarm in between (must not exceed the line above) | $(field unanswered "$soak") |"
    # A query with an alarm in between was either dropped by the simulator or had its reply lost
    # to the alarm line: only the replies sent and not shown are the latter.
    displaced=$(field displaced_by_alarm "$soak")
    lost=$(( $(field replies_sent "$soak") - $(field answered "$soak") ))
    echo "| queries with no answer shown and an alarm in between | $displaced |"
    echo "| of these, replies sent and lost to the alarm line (by design) / queries the simulator dropped | $lost / $(( displaced - lost )) |"
    echo "| alarms sent / shown | $(field alarms_sent "$soak") / $(field alarms_shown "$soak") |"
    echo "| error boxes | $(field error_boxes "$soak") |"
    echo "| resident memory, start / end of the soak | $(field rss_start_kb "$soak") kB / $(field rss_end_kb "$soak") kB |"
} >"$section"

doc=docs/reliability.md
awk -v section="$section" '
    /^## Last run/ { while ((getline line < section) > 0) print line; skip = 1; next }
    skip && /^## / { skip = 0 }
    !skip { print }
' "$doc" >"$out/reliability.md"
cp "$out/reliability.md" "$doc"
cat "$section"
