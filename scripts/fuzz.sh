#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for the given number of seconds (default 30), starting from the seed
# corpus in fuzz/corpus. Prints one "FUZZ" line per target; a finding stops with its input saved
# in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(receive inifile testini)
usage() {
    cat <<USAGE
Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
Builds the libFuzzer targets with clang 14 (preset "fuzz") and runs each TARGET for SECONDS
(default 30), starting from the seed corpus in fuzz/corpus. TARGET is one of: ${all_targets[*]}
(default: all). A finding stops the run, its input saved in the build folder's findings/.
Environment: FUZZ_BUILD_DIR (default build/fuzz).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
seconds=30
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
[ "$seconds" -gt 0 ] || { echo "fuzz.sh: SECONDS must be above 0" >&2; usage >&2; exit 2; }
targets=("$@")
for t in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] ||
        { echo "fuzz.sh: no fuzz target $t" >&2; usage >&2; exit 2; }
done
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

scripts/deps.sh
build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
for t in "${targets[@]}"; do
    # The working corpus grows across runs; the checked-in seeds are only its start.
    work="$build/corpus/$t"
    mkdir -p "$work"
    cp -n fuzz/corpus/"$t"/* "$work"/
    log="$build/fuzz_$t.log"
    status=0
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" "$work" >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "FUZZ target=$t seconds=$seconds execs=${execs:-0} corpus=$(ls "$work" | wc -l) status=$status"
    if [ "$status" -ne 0 ]; then
        tail -40 "$log" >&2
        exit "$status"
    fi
done
