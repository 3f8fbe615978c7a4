#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for the given number of seconds (default 30), starting from the seed
# corpus in fuzz/corpus. Prints one "FUZZ" line per target; a finding stops with its input saved
# in build/fuzz/findings. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(receive inifile testini)

scripts/deps.sh
build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELORIN_FUZZ=ON -DVELORIN_TESTS=OFF -DVELORIN_TOOLS=OFF >/dev/null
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
