#!/usr/bin/env python3
"""Turns the raw results in a folder into one table on stdout and docs/performance.md.

Usage: report.py RESULTS_DIR OUTPUT_MD
Every figure in the table is computed here from the files of this run. Only the sections measured
alone, by hand (headings ending in "(run alone)"), are carried over from OUTPUT_MD as they were.
"""
import re
import json
import os
import statistics
import sys

res, out_md = sys.argv[1], sys.argv[2]


def load(name):
    path = os.path.join(res, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    try:
        return json.loads(text)
    except ValueError:
        return None


def text(name):
    path = os.path.join(res, name)
    return open(path, encoding="utf-8").read().strip() if os.path.exists(path) else ""


def pct(values, p):
    """Nearest-rank percentile."""
    if not values:
        return float("nan")
    v = sorted(values)
    k = max(0, min(len(v) - 1, int(round(p / 100.0 * len(v) + 0.5)) - 1))
    return v[k]


def med(values):
    return statistics.median(values) if values else float("nan")


def f(x, digits=2):
    return "n/a" if x is None or x != x else f"{x:.{digits}f}"


rows = []  # (benchmark, figure, value, target, verdict)


def row(bench, figure, value, target="", ok=None):
    verdict = "" if ok is None else ("met" if ok else "MISSED")
    rows.append((bench, figure, value, target, verdict))


notes = []

# 1. Receive core ------------------------------------------------------------------------------
rx = load("rxcore.json")
if rx:
    runs = {}
    for b in rx["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b)

    def rate(name):
        r = runs.get(name, [])
        return [b["bytes_per_second"] / 1e6 for b in r if "bytes_per_second" in b]

    def ns_cpu(name):
        return [b["cpu_time"] for b in runs.get(name, [])]  # ns unless the unit says otherwise

    core = rate("BM_ReceiveCore")
    row("1 receive core", "framing + interpretation, MB/s (CPU time; median, min..max of %d)"
        % len(core), f"{med(core):.1f} ({min(core):.1f}..{max(core):.1f})" if core else "n/a",
        ">= 40", bool(core) and med(core) >= 40)
    dec = rate("BM_ReceiveCoreWithDecode")
    row("1 receive core", "with Windows-1251 decoding, MB/s", f"{med(dec):.1f}" if dec else "n/a")
    fr = rate("BM_FramingOnly")
    row("1 receive core", "framing alone, MB/s", f"{med(fr):.1f}" if fr else "n/a")
    for case, label in [("0", "no query pending"), ("1", "reply to first check (relay GetC)"),
                        ("2", "reply to last check (sensor GetC)"), ("3", "alarm line")]:
        v = ns_cpu(f"BM_ParseReplyLine/case:{case}")
        row("1 receive core", f"reply checks per line, {label}, ns", f(med(v), 0))
    built = ns_cpu("BM_ReplyChecksByBuilding")
    inplace = ns_cpu("BM_ParseReplyLine/case:0")
    if built and inplace:
        row("1 receive core", "five checks building each expected frame, ns per line "
            "(ratio to the in-place checks above)",
            f"{med(built):.0f} ({med(built) / med(inplace):.1f}x)")
    tone = [b["cpu_time"] for b in runs.get("BM_AlarmTone/iterations:20", [])]
    tone_real = [b["real_time"] for b in runs.get("BM_AlarmTone/iterations:20", [])]
    if tone_real:
        row("5 flood", "alarm tone call on this machine, ms (wall)", f(med(tone_real), 3))

# 2 and 3. Latency ------------------------------------------------------------------------------
io = load("io.json")
if io:
    rep, snd = io.get("reply_ms", []), io.get("send_ms", [])
    row("2 reply latency", f"last byte on master -> label set, median ms (n={len(rep)})",
        f(med(rep), 3), "<= 1", med(rep) <= 1)
    row("2 reply latency", "p99 ms", f(pct(rep, 99), 3), "<= 5", pct(rep, 99) <= 5)
    row("2 reply latency", "replies not shown within 1 s", str(io.get("unanswered")), "0",
        io.get("unanswered") == 0)
    row("3 send latency", f"click -> whole frame readable on master, median ms (n={len(snd)})",
        f(med(snd), 3))
    row("3 send latency", "p99 ms", f(pct(snd, 99), 3), "<= 2", pct(snd, 99) <= 2)
    row("3 send latency", "max ms", f(max(snd) if snd else None, 3))
    raw = io.get("raw_send_ms", [])
    if raw and snd:
        row("3 send latency", "floor: plain write to a pseudo-terminal read the same way, "
            "median / p99 ms", f"{med(raw):.3f} / {pct(raw, 99):.3f}")
        row("3 send latency", "panel / floor, ratio of medians; of p99",
            f"{med(snd) / med(raw):.1f}x; {pct(snd, 99) / pct(raw, 99):.1f}x")

# 4. Ramp and delay ---------------------------------------------------------------------------
ramp = load("ramp.json")
if ramp:
    for i, r in enumerate(ramp["runs"], 1):
        t = r["frame_ms"]
        iv = r["interval_ms"]
        n = len(t) - 1
        if n < 2:
            row("4 ramp", f"run {i}", "too few frames", "", False)
            continue
        ideal = n * iv
        total = t[-1]
        # The grid's phase is taken from all ticks (the median offset), not from the first frame
        # alone, whose own delay would otherwise shift every error.
        phase = med([t[k] - k * iv for k in range(1, n + 1)])
        err = [t[k] - k * iv - phase for k in range(1, n + 1)]
        gaps = [t[k] - t[k - 1] - iv for k in range(1, n + 1)]
        xs = list(range(1, n + 1))
        mx, my = statistics.mean(xs), statistics.mean(err)
        slope = sum((x - mx) * (y - my) for x, y in zip(xs, err)) / sum((x - mx) ** 2 for x in xs)
        row("4 ramp", f"run {i}: frames {len(t)} (expected 255), unexpected {len(r['unexpected_frames'])}",
            "", "255, 0", len(t) == 255 and not r["unexpected_frames"])
        row("4 ramp", f"run {i}: Dac000 -> Dac{n:03d} on master, ms (ideal {ideal})",
            f"{total:.1f} ({(total - ideal) / ideal * 100:+.3f}%)", "within 0.5%",
            abs(total - ideal) / ideal <= 0.005)
        if r["end_ms"] > 0:
            end_ideal = 256 * iv
            row("4 ramp", f"run {i}: end of run (tick 256, seen in the window), ms (ideal {end_ideal})",
                f"{r['end_ms']:.1f} ({(r['end_ms'] - end_ideal) / end_ideal * 100:+.3f}%)",
                "within 0.5%", abs(r["end_ms"] - end_ideal) / end_ideal <= 0.005)
        abs_err = [abs(e) for e in err]
        row("4 ramp", f"run {i}: first tick after the Dac000 frame, ms (ideal {iv})",
            f"{iv + phase:.2f}")
        row("4 ramp", f"run {i}: per-tick error vs the 98 ms grid, median / p99 / max ms",
            f"{med(abs_err):.2f} / {pct(abs_err, 99):.2f} / {max(abs_err):.2f}", "p99 <= 3",
            pct(abs_err, 99) <= 3)
        abs_gap = [abs(g) for g in gaps]
        row("4 ramp", f"run {i}: tick-to-tick interval error, median / p99 ms",
            f"{med(abs_gap):.2f} / {pct(abs_gap, 99):.2f}")
        drift = slope * n
        row("4 ramp", f"run {i}: drift, slope of error vs tick (ms/tick; over {n} ticks)",
            f"{slope:+.5f} ({drift:+.2f} ms)", "|drift| <= 3 ms", abs(drift) <= 3)
delay = load("delay.json")
if delay:
    d = delay.get("delay_ms", [])
    worst = max((abs(x - 11000) for x in d), default=float("nan"))
    row("4 delay 10", f"press -> Dac254 on master, ms (median of {len(d)}; worst error)",
        f"{med(d):.1f} (worst {worst:+.1f})" if d else "n/a", "11000 +- 10",
        bool(d) and worst <= 10 and delay.get("missing") == 0)

# 5. Flood ------------------------------------------------------------------------------------
def flood(name, label, judge):
    fl = load(name)
    if not fl or "error" in fl:
        row("5 flood " + label, "run", (fl or {}).get("error", "no result"), "", False)
        return
    wall = fl["wall_s"]
    rss = [kb for t, kb in fl["rss_kb"] if t >= 2.0] or [kb for t, kb in fl["rss_kb"]]
    growth_end = (rss[-1] - rss[0]) / 1024 if rss else float("nan")
    growth_max = (max(rss) - rss[0]) / 1024 if rss else float("nan")
    click = fl["click_ms"]
    mb = fl["bytes"] / 1e6
    row("5 flood " + label, f"duration s (asked {fl['seconds']:g}); received MB/s",
        f"{wall:.1f}; {mb / wall:.2f}")
    row("5 flood " + label, "panel CPU, % of one core (simulator's)",
        f"{fl['cpu_s'] / wall * 100:.1f} ({fl['sim_cpu_s'] / wall * 100:.1f})")
    if fl["queries"]:
        row("5 flood " + label, "queries answered on screen",
            f"{fl['answered']} of {fl['queries']}", "all" if judge else "",
            (fl["answered"] == fl["queries"]) if judge else None)
        row("5 flood " + label, f"click handled, median / p99 / max ms (n={len(click)})",
            f"{med(click):.2f} / {pct(click, 99):.2f} / {max(click):.2f}" if click else "n/a",
            "p99 <= 100" if judge else "", (bool(click) and pct(click, 99) <= 100) if judge else None)
    row("5 flood " + label, "RSS growth after 2 s warm-up, end / peak MB",
        f"{growth_end:.2f} / {growth_max:.2f}", "<= 5" if judge else "",
        (growth_max <= 5) if judge else None)
    if fl.get("alarm_every") or fl.get("flood_alarms"):
        row("5 flood " + label, "reads that showed an alarm", f"{fl['alarms_shown']:.0f}")
    if fl.get("flood_alarms"):
        # Without a sound device the tone call returns at once; each tone still holds the worker
        # for its 100 ms, so at most ten a second are played however fast the alarms come.
        row("5 flood " + label, "tone worker CPU, % of one core; tones played per s",
            f"{fl.get('tone_cpu_s', float('nan')) / wall * 100:.2f}; "
            f"{fl.get('tones', float('nan')) / wall:.1f}", "<= 10 tones/s",
            fl.get("tones", float("inf")) / wall <= 10.5)
    errs = fl.get("error_count", len(fl.get("errors", [])))
    row("5 flood " + label, "error boxes (first after s)",
        f"{errs}" + (f" (first at {fl['first_error_s']:.1f} s: {fl['errors'][0]})" if errs else ""),
        "0", errs == 0)


flood("flood_input.json", "(no alarms, no clicks)", True)
flood("flood.json", "(no alarms, clicks + queries)", True)
flood("flood_alarms.json", "(alarms 5/s, clicks + queries)", False)
flood("flood_tones.json", "(alarms in the stream, no clicks)", False)

# 6. Start-up ---------------------------------------------------------------------------------
su = load("startup.json")
if su:
    p = [r for r in su["panel"] if not r["error"]]
    fl = [r for r in su["floor"] if not r["error"]]

    def cmp(key, label, unit, scale=1.0):
        a = [r[key] * scale for r in p]
        b = [r[key] * scale for r in fl]
        if not a or not b:
            row("6 start-up", label, "n/a", "<= 1.2x floor", False)
            return
        ratio = med(a) / med(b)
        row("6 start-up", f"{label}, panel / floor median {unit} (n={len(a)}/{len(b)})",
            f"{med(a):.1f} / {med(b):.1f} = {ratio:.2f}x", "<= 1.2x", ratio <= 1.2)

    cmp("dialog_ms", "exec -> set-up dialog drawn", "ms")
    cmp("ok_to_main_ms", "OK -> main window drawn", "ms")
    cmp("rss_kb", "RSS with the main window shown", "MB", 1 / 1024)
    a = [r["anon_kb"] / 1024 for r in p]
    b = [r["anon_kb"] / 1024 for r in fl]
    if a and b:
        row("6 start-up", "of it anonymous (heap, not shared libraries), panel / floor median MB",
            f"{med(a):.1f} / {med(b):.1f} = {med(a) / med(b):.2f}x")
    failed = [r["error"] for r in su["panel"] + su["floor"] if r["error"]]
    if failed:
        row("6 start-up", "runs that failed", ", ".join(failed), "none", False)

# 7. A large settings file ---------------------------------------------------------------------
st = load("settings.json")
if st:
    mb = st["file_bytes"] / 1024 / 1024
    fmax = lambda k: max(st[k])
    row("7 settings file", f"{mb:.1f} MB options.ini, six keys loaded in one read, median "
        f"(max) ms, n={len(st['load_ms'])}", f"{st['load_median_ms']:.0f} ({fmax('load_ms'):.0f})",
        "<= 500", fmax("load_ms") <= 500)
    row("7 settings file", "six keys saved in one replacement (written, synced, renamed), median "
        "(max) ms", f"{st['save_median_ms']:.0f} ({fmax('save_ms'):.0f})", "<= 500",
        fmax("save_ms") <= 500)
    for key, label in (("load_peak_growth_kb", "load"), ("save_peak_growth_kb", "save")):
        grow = st[key] / 1024
        row("7 settings file", f"peak RSS growth during the {label}, MB (x file size)",
            f"{grow:.1f} ({grow / mb:.2f}x)", "< 4x", grow < 4 * mb)

# 8. The port's open on a busy machine ----------------------------------------------------------
po = load("portopen.json")
if po:
    q, b = po["quiet"], po["busy"]
    row("8 port open", f"TComPort::Open on the user-interface thread, quiet machine, median (max) "
        f"ms, n={po['runs']}", f"{q['median_ms']:.1f} ({q['max_ms']:.1f})")
    row("8 port open", f"the same while {po['children']} other processes hold "
        f"{po['descriptors_held']} descriptors, median (max) ms", f"{b['median_ms']:.1f} "
        f"({b['max_ms']:.1f})", "<= 100", b["max_ms"] <= 100)

# 9. Long stored values --------------------------------------------------------------------------
sizes = load("values_files.json")
if sizes:
    def runs(case):
        d = load(f"values_{case}.json") or {"panel": []}
        return [r for r in d["panel"] if not r["error"]], [r["error"] for r in d["panel"] if r["error"]]

    base, _ = runs("ordinary")
    base_ms = med([r["ok_to_main_ms"] for r in base])
    base_mb = med([r["rss_kb"] / 1024 for r in base])
    row("9 long values", f"ordinary values: OK -> main window drawn, median ms (n={len(base)}); "
        "RSS MB", f"{f(base_ms, 1)}; {f(base_mb, 1)}")
    for case in [c for c in sizes if c not in ("ordinary", "sparse-1GiB")]:
        ok, failed = runs(case)
        file_mb = sizes[case] / 1024 / 1024
        label = "10 MB in " + ("each of the six keys" if case == "all-six" else case)
        if not ok:
            row("9 long values", f"{label}: OK -> main window",
                f"none of {len(failed)} runs: {failed[0]} within the driver's 20 s" if failed
                else "no run", "<= 1.5x", False)
            continue
        ms = med([r["ok_to_main_ms"] for r in ok])
        row("9 long values", f"{label} ({file_mb:.1f} MB file): OK -> main window drawn, median ms "
            f"(n={len(ok)}; x ordinary)", f"{ms:.1f} ({ms / base_ms:.2f}x)", "<= 1.5x",
            ms / base_ms <= 1.5)
        grow = med([r["rss_kb"] / 1024 for r in ok]) - base_mb
        row("9 long values", f"{label}: RSS growth over ordinary values, MB (x file size)",
            f"{grow:.1f} ({grow / file_mb:.2f}x)", "<= 4x", grow <= 4 * file_mb)
        if failed:
            row("9 long values", f"{label}: runs that failed", f"{len(failed)}: {failed[0]} within "
                "the driver's 20 s", "none", False)
    if "sparse-1GiB" in sizes:
        # Refused by its size: the message comes at once, and the start goes on as with
        # ordinary values once it is closed.
        ok, failed = runs("sparse-1GiB")
        label = "1 GiB sparse options.ini"
        if not ok:
            row("9 long values", f"{label}: OK -> message", f"none of {len(failed)} runs: "
                f"{failed[0] if failed else 'no run'}", "<= 1.5x", False)
        else:
            box = med([r["ok_to_box_ms"] for r in ok])
            machine = med([r["ok_to_main_ms"] - r["boxes_open_ms"] for r in ok])
            row("9 long values", f"{label}: OK -> message box drawn, median ms (n={len(ok)}; x "
                "ordinary OK -> main window)", f"{box:.1f} ({box / base_ms:.2f}x)", "<= 1.5x",
                box / base_ms <= 1.5)
            # The start builds and draws one window more, the box, than an ordinary one.
            row("9 long values", f"{label}: OK -> main window drawn, less the time the box was "
                "open, median ms (x ordinary)", f"{machine:.1f} ({machine / base_ms:.2f}x)",
                "<= 2x", machine / base_ms <= 2)
            base_peak = med([r["peak_kb"] / 1024 for r in base if r.get("peak_kb", -1) > 0])
            peak = med([r["peak_kb"] / 1024 for r in ok])
            row("9 long values", f"{label}: peak memory (VmHWM), MB (ordinary values: "
                f"{f(base_peak, 1)})", f"{peak:.1f} ({peak - base_peak:+.1f})", "<= +16",
                peak - base_peak <= 16)
            if failed:
                row("9 long values", f"{label}: runs that failed", f"{len(failed)}: {failed[0]}",
                    "none", False)

# 10. Waiting for a missing port ---------------------------------------------------------------
wt = load("wait.json")
if wt:
    secs = wt["seconds"]
    row("10 port wait", f"missing port, quiet folder: CPU ms in {secs:g} s",
        f"{wt['idle_cpu_ms']:.1f}", "< 50", wt["idle_cpu_ms"] < 50)
    rate = wt["churn_files_made"] / wt["churn_seconds"] if wt["churn_seconds"] else 0
    share = wt["churn_cpu_ms"] / (secs * 1000) * 100
    row("10 port wait", f"missing port, {rate:.0f} files/s made and removed in its folder: CPU "
        f"ms in {secs:g} s (% of a core)", f"{wt['churn_cpu_ms']:.1f} ({share:.2f}%)", "<= 1%",
        share <= 1)

# 11. The window under bursts and faults ----------------------------------------------------------
# What the unit tests only guard against freezes (ten times the targets below or more).
wd = load("window.json")
if wd and "error" in wd:
    row("11 window", "run", wd["error"], "", False)
elif wd:
    def span(key, digits=1):
        v = wd.get(key, [])
        return (f"{med(v):.{digits}f} ({min(v):.{digits}f}..{max(v):.{digits}f})" if v else "n/a",
                v)

    n = len(wd.get("burst_ms", []))
    value, v = span("burst_ms")
    row("11 window", f"1000 alarms at once -> the last one shown, ms (median, min..max of {n})",
        value, "<= 2000", bool(v) and max(v) <= 2000)
    value, v = span("click_during_tones_ms", 2)
    row("11 window", "then a click while the tones sound -> frame on master, ms", value, "<= 100",
        bool(v) and max(v) <= 100)
    played = wd.get("tones_played", [])
    row("11 window", "tones played for the 1000 alarms (100 ms each)",
        ", ".join(str(t) for t in played), "<= 2", bool(played) and max(played) <= 2)
    value, v = span("close_ms")
    row("11 window", "close during a burst while a 1000 ms tone plays, ms", value, "<= 1500",
        bool(v) and max(v) <= 1500)
    value, v = span("hold_ms")
    row("11 window", "alarm sent -> the first press on its page that goes out, ms (hold 500, in "
        "whole ms)",
        value, "499..2000", bool(v) and min(v) >= 499 and max(v) <= 2000)
    value, v = span("cpu_after_loss_ms", 2)
    row("11 window", "CPU time in the 1.2 s after the device is lost, ms", value, "<= 250",
        bool(v) and max(v) <= 250)
    value, v = span("cpu_waiting_ms", 2)
    row("11 window", "CPU time in the next 10 s, waiting for the adapter to come back, ms", value,
        "<= 50", bool(v) and max(v) <= 50)
    row("11 window", "error boxes besides the loss itself", str(len(wd.get("errors", []))), "0",
        not wd.get("errors"))

# Table ---------------------------------------------------------------------------------------
w = [max(len(str(r[i])) for r in rows + [("benchmark", "figure", "value", "target", "")])
     for i in range(5)]
header = ("benchmark", "figure", "value", "target", "")
lines = [" | ".join(str(c).ljust(w[i]) for i, c in enumerate(header)),
         "-+-".join("-" * x for x in w)]
lines += [" | ".join(str(c).ljust(w[i]) for i, c in enumerate(r)) for r in rows]
print("\n".join(lines))

# Document ------------------------------------------------------------------------------------
machine = load("machine.json") or {}
md = []
md.append("# Performance\n")
md.append("Written by `scripts/bench.sh` from the run it has just made; every figure below is "
          "from that run. Re-run the script to refresh it.\n")
md.append("## Machine\n")
for k in ["date", "cpu", "cores", "kernel", "qt", "compiler", "load_before", "flood_seconds",
          "sound"]:
    if k in machine:
        md.append(f"- {k.replace('_', ' ')}: {machine[k]}")
md.append("")
md.append("## Results\n")
md.append("| benchmark | figure | value | target | |")
md.append("|---|---|---|---|---|")
for r in rows:
    md.append("| " + " | ".join(str(c).replace("|", "\\|") for c in r) + " |")
md.append("")
# Sections measured alone, by hand (their headings end in "(run alone)"), are kept from the
# document this run replaces.
try:
    with open(out_md, encoding="utf-8") as fh:
        previous = fh.read()
except OSError:
    previous = ""
for section in re.findall(r"^## [^\n]*\(run alone\)\n.*?(?=^## |\Z)", previous, re.M | re.S):
    md.append(section.rstrip("\n") + "\n")
prof = text("profile_rxcore.txt")
if prof:
    md.append("## Profile of the receive core (callgrind, instructions)\n")
    md.append("```\n" + prof + "\n```\n")
sprof = text("profile_startup.txt")
if sprof:
    md.append("## Profile of one panel start-up (strace, from OK to the main window)\n")
    md.append("```\n" + sprof + "\n```\n")
dprof = text("profile_dialog.txt")
if dprof:
    md.append("## Profile of the start up to the set-up dialog (perf, offscreen)\n")
    md.append("```\n" + dprof + "\n```\n")
notes_md = text("notes.md")
if notes_md:
    md.append(notes_md + "\n")
md.append("## How to reproduce\n")
md.append("    scripts/bench.sh                 # everything, the floods 60 s each")
md.append("    FLOOD_SECONDS=20 scripts/bench.sh  # shorter floods\n")
md.append("It installs what is missing (`scripts/deps.sh`), builds Release in `build/bench` with "
          "`-DVELORIN_BENCH=ON`, runs every benchmark, prints the table and rewrites this file. "
          "Raw results stay in `build/bench/results/`.\n")
with open(out_md, "w", encoding="utf-8") as fh:
    fh.write("\n".join(md))
