#!/usr/bin/env python3
"""Points the [ComPort] section's Port= of a test.ini at a port path, keeping everything else.

Usage: point-test-ini.py TEST_INI PORT

The file is Windows-1251 text with CRLF line ends. The section and the key are found as the panel
finds them (first [ComPort], first Port= in it, names without case or surrounding blanks); every
other line stays byte for byte. A missing file, section or key is added. An unchanged file is not
written; a changed one is replaced whole, keeping its mode (and its owner, for root).
"""
import os
import sys
import tempfile

BLANKS = b" \t\r\v\f"
BOM = b"\xef\xbb\xbf"


def name_of_section(text):
    name = text[1:]
    close = name.find(b"]")
    return (name if close < 0 else name[:close]).strip(BLANKS)


def pointed(data, port):
    lines = data.split(b"\n")  # each but the last had "\n" after it
    section = None  # index of the first [ComPort] line
    for i, raw in enumerate(lines):
        # A UTF-8 byte-order mark that an editor put before the first line is not part of it.
        text = (raw[3:] if i == 0 and raw.startswith(BOM) else raw).strip(BLANKS)
        if text.startswith(b"["):
            if section is not None:
                # The section ends without a Port= key: it gets one at its end.
                lines.insert(i, b"Port=" + port + b"\r")
                return b"\n".join(lines)
            if name_of_section(text).lower() == b"comport":
                section = i
            continue
        if section is None or text.startswith(b";") or b"=" not in text:
            continue
        key = text.split(b"=", 1)[0].strip(BLANKS)
        if key.lower() == b"port":
            end = b"\r" if raw.endswith(b"\r") else b""
            lines[i] = key + b"=" + port + end
            return b"\n".join(lines)
    if data and not data.endswith(b"\n"):
        data += b"\r\n"
    if section is None:
        data += b"[ComPort]\r\n"
    return data + b"Port=" + port + b"\r\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    path = os.path.realpath(sys.argv[1])
    try:
        port = os.fsdecode(os.fsencode(sys.argv[2])).encode("cp1251")
    except UnicodeError:
        sys.exit(f"{sys.argv[2]}: the path cannot be written in Windows-1251; choose another folder")
    try:
        with open(path, "rb") as f:
            old = f.read()
    except FileNotFoundError:
        old = None
    new = pointed(old or b"", port) if old is not None else (
        b"[ComPort]\r\nPort=" + port +
        b"\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n")
    if new == old:
        return
    folder = os.path.dirname(path)
    fd, temp = tempfile.mkstemp(prefix=".test.ini.", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(new)
            f.flush()
            os.fsync(f.fileno())
        if old is not None:
            st = os.stat(path)
            os.chmod(temp, st.st_mode & 0o7777)
            if os.geteuid() == 0:
                os.chown(temp, st.st_uid, st.st_gid)
        else:
            os.chmod(temp, 0o666 & ~current_umask())
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    main()
