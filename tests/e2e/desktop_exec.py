#!/usr/bin/env python3
"""Prints the arguments of a desktop entry's Exec= key, one a line, as a menu reads them.

Usage: desktop_exec.py FILE.desktop
First the key's own escapes (\\s \\n \\t \\r \\\\), then the arguments: split at blanks, where one
in double quotes takes a backslash before " ` $ and \\; %% is a literal %.
"""
import sys

with open(sys.argv[1], encoding="utf-8") as entry:
    value = next(line[5:].rstrip("\n") for line in entry if line.startswith("Exec="))

escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
text, i = "", 0
while i < len(value):
    if value[i] == "\\" and value[i + 1 : i + 2] in escapes:
        text, i = text + escapes[value[i + 1]], i + 2
    else:
        text, i = text + value[i], i + 1

args, arg, quoted, started, i = [], "", False, False, 0
while i < len(text):
    c = text[i]
    if quoted and c == "\\" and text[i + 1 : i + 2] in ('"', "`", "$", "\\"):
        arg, i = arg + text[i + 1], i + 2
        continue
    if c == '"':
        quoted, started = not quoted, True
    elif c == " " and not quoted:
        if started or arg:
            args.append(arg)
        arg, started = "", False
    else:
        arg += c
    i += 1
if quoted:
    sys.exit("an unclosed quote in Exec=")
if started or arg:
    args.append(arg)
print("\n".join(a.replace("%%", "%") for a in args))
