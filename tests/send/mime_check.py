#!/usr/bin/python3
"""Reads a received message back with Python's email package.

    mime_check.py MESSAGE OUTPUT

MESSAGE may be a Wine path (Z:\\...). OUTPUT gets one line each:
    defects N          defects of the message and all its parts
    maxline N          the longest line on the wire, without CR LF
    subject TEXT       the decoded subject
    part TYPE CHARSET ENCODING NAME CONTENT RAW8BIT
for every leaf part, NAME being the file name and CONTENT the decoded text
(flowed text unstuffed and joined at its soft breaks, their blank taken off
under DelSp, one end-of-line left off) as UTF-8,
TEXT, NAME and CONTENT in hex ("-" when empty); RAW8BIT is 1 when the
part's transfer form holds bytes above 127.
"""

import email
import email.policy
import os
import sys


def unix(path):
    if len(path) > 2 and path[1] == ":":
        return path[2:].replace("\\", "/")
    return path


def unflow(text, delsp):
    """A flowed reader: unstuffs each line and joins it to the next where it
    ends in a blank, taking that blank off when DelSp is set."""
    out = []
    for line in text.split("\n"):
        if line.startswith(" "):  # stuffed
            line = line[1:]
        if line.endswith(" ") and line != "-- ":
            out.append(line[:-1] if delsp else line)
        else:
            out.append(line + "\n")
    return "".join(out)


def main():
    raw = open(unix(sys.argv[1]), "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = sum(len(p.defects) for p in msg.walk())
    longest = max(len(line) for line in raw.split(b"\r\n"))
    lines = ["defects %d" % defects, "maxline %d" % longest,
             "subject %s" % (str(msg["subject"] or "").encode("utf-8").hex() or "-")]
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_maintype() == "text":
            text = part.get_content().replace("\r\n", "\n")
            if text.endswith("\n"):
                text = text[:-1]
            if part.get_param("format", "").lower() == "flowed":
                delsp = part.get_param("delsp", "").lower() == "yes"
                text = unflow(text, delsp)[:-1]
            content = text.encode("utf-8")
        else:
            content = part.get_payload(decode=True) or b""
        raw = part.get_payload()
        raw8bit = any(ord(ch) > 127 for ch in raw) if isinstance(raw, str) else False
        name = part.get_filename()
        lines.append(" ".join([
            "part", part.get_content_type(), part.get_content_charset() or "-",
            part.get("content-transfer-encoding", "-").strip() or "-",
            name.encode("utf-8").hex() if name else "-", content.hex() or "-",
            "1" if raw8bit else "0"]))
    write(sys.argv[2], "\n".join(lines) + "\n")


def write(path, text):
    # Whole or not at all: the test waits for the file to appear.
    path = unix(path)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.rename(path + ".tmp", path)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the test shows it
        write(sys.argv[-1], "error %r\n" % e)
