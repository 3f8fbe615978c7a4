#!/usr/bin/env python3
"""Where the panel's CPU time goes from exec to the set-up dialog, from `perf script` output of a
start sampled with call graphs (dwarf). Each sample of the main thread is put in the first group
whose function is on its stack; other threads are summed apart.
Usage: perf script -F tid,ip,sym | profile_startup.py HZ"""
import sys
from collections import Counter

hz = float(sys.argv[1])
groups = [
    ("serial port listing", ("listSystemPorts", "QSerialPortInfo::availablePorts")),
    ("port settings file read", ("LoadComPortSettings",)),
    ("set-up dialog built and shown", ("TComSetupFrm::TComSetupFrm", "QDialog::exec")),
    ("main window built (controls, fonts)", ("TForm1::TForm1",)),
    ("application object (platform plugin, fonts)", ("TApplication::TApplication",)),
    ("loading and linking shared libraries", ("_dl_start_user", "dl_main", "_dl_init",
                                               "load_elf_binary", "dl_open_worker")),
]


def samples(lines):
    tid, stack = None, []
    for line in lines:
        if not line.strip():
            if tid is not None:
                yield tid, stack
            tid, stack = None, []
        elif not line[0].isspace():
            tid, stack = line.split()[0], []
        else:
            parts = line.split(None, 1)
            stack.append(parts[1].strip() if len(parts) > 1 else "")
    if tid is not None:
        yield tid, stack


per_thread = Counter()
main_groups = Counter()
other_groups = Counter()
main_tid = None
for tid, stack in samples(sys.stdin):
    main_tid = main_tid or tid  # the first sample is the process's own thread
    per_thread[tid] += 1
    name = next((g for g, marks in groups if any(any(m in f for m in marks) for f in stack)),
                "other")
    (main_groups if tid == main_tid else other_groups)[name] += 1

ms = lambda n: n * 1000.0 / hz
print(f"main thread, CPU ms by what it was doing ({hz:.0f} samples/s):")
for g, _ in groups + [("other", ())]:
    if main_groups[g]:
        print(f"  {g:<46} {ms(main_groups[g]):7.1f}")
print(f"  {'total':<46} {ms(per_thread[main_tid]):7.1f}")
others = sum(n for t, n in per_thread.items() if t != main_tid)
print(f"other threads, CPU ms: {ms(others):.1f}"
      + (f" (of it serial port listing {ms(other_groups['serial port listing']):.1f})"
         if other_groups['serial port listing'] else ""))
