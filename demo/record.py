#!/usr/bin/python3
"""Prints what the test SMTP server saw, shortened for a reader.

    record.py SESSIONS_FOLDER

For each connection its dialogue (the client's commands and the server's
replies, a message as one line, a login without its password), marked as the
plug-in's transcript marks them: "< " what the plug-in sent, "> " what the
server replied; then for each message received its header block and its
parts. The full record stays in the folder (tests/smtpd/README.md describes
it).
"""

import glob
import os
import re
import sys


def connection_number(path):
    return int(re.search(r"-(\d+)\.txt$", path).group(1))


def dialogue(path):
    lines = open(path, "rb").read().decode("latin-1").splitlines()
    out, reply, in_data, in_login = [], [], False, False

    def flush():
        if reply:
            out.append("  > " + " | ".join(reply))
            reply.clear()

    for line in lines:
        kind, _, text = line.partition(" ")
        if kind == "S":
            # A multi-line reply ("250-...", "250 ...") becomes one line.
            reply.append(text[:3] + " " + text[4:] if not reply else text[4:])
            if not re.match(r"^\d{3}-", text):
                flush()
            in_data = text.startswith("354")
            in_login = text.startswith("334")
        elif kind == "C":
            flush()
            if in_data:
                continue  # message lines: summed up by the M line
            if in_login:
                text = "(login data)"
            elif re.match(r"(?i)^AUTH \S+ ", text):
                text = " ".join(text.split(" ")[:2]) + " (login data)"
            out.append("  < " + text)
        elif kind == "M":
            number, sender, rcpts, size = text.split(" ")
            out.append("    (message %s: %s bytes, from %s to %s)" % (number, size, sender, rcpts.replace(",", ", ")))
            in_data = False
        elif kind == "A":
            mechanism, result, login = text.split("\t")[0].split(" ", 2)
            out.append("    (login %s as %s: %s)" % (mechanism, login, result))
        elif kind == "E" and text != "closed":
            out.append("    (%s)" % text)
    flush()
    return out, lines


def main():
    folder = sys.argv[1]
    for txt in sorted(glob.glob(os.path.join(folder, "*.txt")), key=connection_number):
        n = connection_number(txt)
        out, lines = dialogue(txt)
        print("== the SMTP dialogue, connection %d" % n)
        print("\n".join(out))
        parts = {}
        for line in lines:
            if line.startswith("P "):
                number, ctype, name, _ = line[2:].split(" ")
                parts.setdefault(number, []).append(ctype + ("" if name == "-" else " " + name))
        for eml in sorted(glob.glob(txt[:-4] + "-*.eml")):
            number = re.search(r"-(\d+)\.eml$", eml).group(1)
            print("== message %s of connection %d: its headers (%s)" % (number, n, os.path.basename(eml)))
            head = open(eml, "rb").read().decode("latin-1").split("\r\n\r\n", 1)[0]
            for header in head.split("\r\n"):
                print("  " + header)
            print("  -- parts: " + ", ".join(parts.get(number, [])))


if __name__ == "__main__":
    main()
