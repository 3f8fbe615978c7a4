#!/usr/bin/env bash
# Builds Release with the benchmarks, runs every one of them, prints one table and rewrites
# docs/performance.md from this run's figures.
#   FLOOD_SECONDS  length of each flood run (default 60)
#   IO_COUNT       replies and clicks for the latency runs (default 1000)
#   STARTUP_RUNS   start-up pairs, panel and floor (default 10)
#   LONG_RUNS      start-ups per case with long stored values (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    cat <<'USAGE'
Usage: scripts/bench.sh
Builds Release with the benchmarks (preset "bench", in build/bench), runs every benchmark in
bench/, prints one table and rewrites docs/performance.md from this run's figures; the raw
results stay in build/bench/results. Takes no arguments; benchmarks are not part of CTest.
Environment: FLOOD_SECONDS (length of each flood, default 60), IO_COUNT (replies and clicks of
the latency runs, default 1000), STARTUP_RUNS (start-up pairs, panel and floor, default 10).
USAGE
}
case "${1-}" in
-h | --help) usage; exit 0 ;;
esac
[ $# -eq 0 ] || { echo "bench.sh: unknown argument: $1" >&2; usage >&2; exit 2; }

build=$root/build/bench
results=$build/results
flood_seconds=${FLOOD_SECONDS:-60}
io_count=${IO_COUNT:-1000}
startup_runs=${STARTUP_RUNS:-10}

"$root/scripts/deps.sh"

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"

rm -rf "$results"
mkdir -p "$results"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$build/bench
devsim=$build/tools/devsim/velorin-devsim
export QT_QPA_PLATFORM=offscreen

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
sound=$([ -d /proc/asound ] && ls /proc/asound | grep -c '^card' || echo 0)
cat >"$results/machine.json" <<EOF
{"date": "$(date -u '+%Y-%m-%d %H:%M UTC')",
 "cpu": "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')",
 "cores": "$(nproc)",
 "kernel": "$(uname -srm)",
 "qt": "$qt_version",
 "compiler": "$(c++ --version | head -n1)",
 "load_before": "$(cut -d' ' -f1-3 /proc/loadavg)",
 "flood_seconds": "$flood_seconds",
 "sound": "$sound sound cards (with none, the alarm tone returns at once)"}
EOF

echo "== 1 receive core"
"$bin/bench_rxcore" --benchmark_repetitions=10 --benchmark_min_time=0.2 \
    --benchmark_out="$results/rxcore.json" --benchmark_out_format=json \
    --benchmark_display_aggregates_only=true
if command -v valgrind >/dev/null; then
    echo "== profile of the receive core (callgrind)"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$bin/bench_rxcore" \
        --benchmark_filter='BM_ReceiveCore$' --benchmark_min_time=0.01 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$work/cg.out" 2>/dev/null |
        grep -E 'DeviceLink::Receive|ParseReply\(|isFrame|BuildFrame|QString::append|malloc\.c:(malloc|free)|QArrayData::(allocate|deallocate)|QString::mid' |
        sed -E 's/ \[[^]]*\]$//' | head -n 12 >"$results/profile_rxcore.txt" || true
fi

cd "$work"
echo "== 2, 3 reply and send latency"
"$bin/bench_live" io --count "$io_count" >"$results/io.json"
echo "== 4 ramp"
"$bin/bench_live" ramp --runs 2 >"$results/ramp.json"
echo "== 4 delay"
"$bin/bench_live" delay --runs 3 >"$results/delay.json"
echo "== 5 flood, ${flood_seconds} s each"
"$bin/bench_live" flood --seconds "$flood_seconds" --devsim "$devsim" --clicks off \
    >"$results/flood_input.json" || true
"$bin/bench_live" flood --seconds "$flood_seconds" --devsim "$devsim" \
    >"$results/flood.json" || true
"$bin/bench_live" flood --seconds "$flood_seconds" --devsim "$devsim" --alarm-every 0.2 \
    >"$results/flood_alarms.json" || true
"$bin/bench_live" flood --seconds "$flood_seconds" --devsim "$devsim" --clicks off \
    --flood-alarms on >"$results/flood_tones.json" || true

echo "== 11 the window under bursts and faults"
"$bin/bench_live" window --runs 3 >"$results/window.json"

echo "== 7 a 10 MB options.ini"
"$bin/bench_settings" --mb 10 --runs 5 --dir "$work" >"$results/settings.json"

echo "== 8 port open while other processes hold 120,000 descriptors"
"$bin/bench_portopen" --descriptors 120000 --runs 20 >"$results/portopen.json"

echo "== 10 waiting for a missing port, quiet and with 2,000 files a second in its folder"
"$bin/bench_wait" --seconds 10 --rate 2000 >"$results/wait.json"

echo "== 6 start-up under Xvfb"
unset QT_QPA_PLATFORM
mkdir -p "$work/startup"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$bin/bench_startup_driver" \
    --runs "$startup_runs" --panel "$build/src/velorin-panel" --floor "$bin/bench_floor_window" \
    --workdir "$work/startup" >"$results/startup.json"
if command -v strace >/dev/null; then
    # One more start under strace, to see where the time after OK goes (slower than unprofiled).
    printf '#!/bin/sh\nexec strace -f -T -tt -e trace=fdatasync,fsync,rename,openat -o %s %s\n' \
        "$work/strace.txt" "$build/src/velorin-panel" >"$work/traced-panel"
    chmod +x "$work/traced-panel"
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$bin/bench_startup_driver" --runs 0 \
        --panel "$work/traced-panel" --floor "$bin/bench_floor_window" \
        --workdir "$work/startup" >/dev/null 2>&1 || true
    python3 - "$work/strace.txt" >"$results/profile_startup.txt" <<'EOF' || true
import re, sys
rows = [l for l in open(sys.argv[1]) if re.search(r'fdatasync|fsync|rename|options\.ini', l)]
sync = [float(m.group(1)) for l in rows for m in [re.search(r'(?:fdatasync|fsync)\(.*<([\d.]+)>', l)] if m]
stamp = lambda l: float(l.split()[1].split(':')[2]) + 60 * float(l.split()[1].split(':')[1])
print(f"settings writes: {len(sync)} fdatasync calls, {sum(sync)*1000:.1f} ms in them "
      f"(largest {max(sync, default=0)*1000:.1f} ms)")
if rows:
    print(f"first settings write -> last options.ini read: {(stamp(rows[-1]) - stamp(rows[0]))*1000:.1f} ms")
EOF
fi

if command -v perf >/dev/null; then
    # Where the CPU time up to the set-up dialog goes, panel and floor, sampled with call graphs.
    # Offscreen the dialog waits for input, which costs nothing, so a few seconds hold all of it.
    for who in panel floor; do
        exe=$build/src/velorin-panel
        [ "$who" = floor ] && exe=$bin/bench_floor_window
        (cd "$work/startup" && QT_QPA_PLATFORM=offscreen timeout -s INT 4 perf record -q -F 5000 \
            --call-graph dwarf,16384 -o "$work/$who.perf" -- "$exe" >/dev/null 2>&1) || true
        echo "== $who"
        perf script -i "$work/$who.perf" -F tid,ip,sym 2>/dev/null |
            python3 "$root/bench/profile_startup.py" 5000 || echo "(perf gave no samples)"
    done >"$results/profile_dialog.txt"
fi

echo "== 9 long stored values under Xvfb"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$root/bench/long_values.sh" \
    "$build/src/velorin-panel" "$bin/bench_startup_driver" "$results" "${LONG_RUNS:-5}"

cp "$root/bench/notes.md" "$results/notes.md"
echo
python3 "$root/bench/report.py" "$results" "$root/docs/performance.md"
echo
echo "Written: docs/performance.md (raw results in $results)"
