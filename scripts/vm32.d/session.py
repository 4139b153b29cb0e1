#!/usr/bin/python3
"""The 32-bit lane's send session (send.fmh beside this file).

    session.py run FMHOST OUT        the session through FMHOST (fmhost.exe of
                                     either build) against the test SMTP
                                     server: answers and records into OUT
    session.py compare OUT64 OUT32   the two builds' answers and received
                                     messages, the same but for what differs
                                     by nature (dates, message ids, MIME
                                     boundaries)
"""

import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))
CONNECTIONS = 2  # the first send, then the two over one connection


def session(fmhost, out):
    if "QUORIX_SMTPD_DIR" not in os.environ:
        with_server = os.path.join(TREE, "tests", "smtpd", "with_server.py")
        return subprocess.call(["/usr/bin/python3", with_server, "--", sys.executable, __file__, "run", fmhost, out])
    server = os.environ["QUORIX_SMTPD_DIR"]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    # A fixed challenge: both builds send the same CRAM-MD5 digest.
    config = {"auth": {"user": "alice", "password": "secret"}, "cram_challenge": "<1896.697170952@vm32>"}
    with open(os.path.join(server, "config.json"), "w") as f:
        json.dump(config, f)
    source = os.path.join(HERE, "send.fmh")
    # The attachment is this session file itself, named as Wine names it.
    attach = "Z:" + source.replace("/", "\\\\")
    with open(source) as f:
        script = f.read().replace("@PORT@", os.environ["QUORIX_SMTPD_PORT"]).replace("@ATTACH@", attach)
    with open(os.path.join(out, "send.fmh"), "w") as f:
        f.write(script)
    with open(os.path.join(out, "answers.txt"), "wb") as answers, open(os.path.join(out, "stderr.txt"), "wb") as err:
        rc = subprocess.call([os.path.join(TREE, "cmake", "wine-run"), fmhost, os.path.join(out, "send.fmh")],
                             stdin=subprocess.DEVNULL, stdout=answers, stderr=err)
    # The server writes a connection's record when it ends.
    sessions = os.path.join(server, "sessions")
    deadline = time.monotonic() + 60 * int(os.environ.get("QUORIX_TIME_SCALE", "1"))
    while time.monotonic() < deadline:
        if os.path.isdir(sessions) and len([n for n in os.listdir(sessions) if n.endswith(".done")]) >= CONNECTIONS:
            break
        time.sleep(0.1)
    else:
        print("session: the server recorded fewer than %d connections" % CONNECTIONS, file=sys.stderr)
        rc = rc or 1
    if os.path.isdir(sessions):
        shutil.copytree(sessions, os.path.join(out, "sessions"))
    if rc:
        print("session: %s exited with %d; its standard error:" % (fmhost, rc), file=sys.stderr)
        with open(os.path.join(out, "stderr.txt"), errors="replace") as f:
            sys.stderr.write(f.read())
    return rc


def normal(text):
    """The text with what differs from run to run by nature replaced by names."""
    for boundary in sorted(set(re.findall(r'boundary="?([^";\r\n]+)"?', text)), key=len, reverse=True):
        text = text.replace(boundary, "<boundary>")
    # In a message and in a transcript (where a line ends in an escaped "\r").
    text = re.sub(r"(?i)\b(Date:) [^\r\n\\]*", r"\1 <date>", text)
    text = re.sub(r"(?i)\b(Message-ID:) <[^>]*>", r"\1 <message-id>", text)
    # The sizes in the server's records follow the boundaries' lengths (the
    # message lines themselves are compared).
    text = re.sub(r"(?m)^W \d+$", "W <size>", text)
    text = re.sub(r"(?m)^(M \d+ \S+ \S+) \d+$", r"\1 <size>", text)
    # Each run's server listens on a port of its own.
    text = re.sub(r"\b(Port set to) \d+", r"\1 <port>", text)
    return text


def files(out):
    """The files to compare: the answers and the server's records and messages."""
    names = ["answers.txt"]
    sessions = os.path.join(out, "sessions")
    if os.path.isdir(sessions):
        names += sorted(os.path.join("sessions", n) for n in os.listdir(sessions) if not n.endswith(".done"))
    return names


def compare(out64, out32):
    differ = 0
    names = files(out64)
    if names != files(out32):
        print("compare: the files differ: 64-bit %s, 32-bit %s" % (names, files(out32)))
        return 1
    for name in names:
        with open(os.path.join(out64, name), encoding="latin-1") as a, open(os.path.join(out32, name),
                                                                             encoding="latin-1") as b:
            left, right = normal(a.read()), normal(b.read())
        if left != right:
            differ = 1
            print("compare: %s differs (64-bit, then 32-bit):" % name)
            sys.stdout.writelines(
                difflib.unified_diff(left.splitlines(True), right.splitlines(True), "64/" + name, "32/" + name))
    if not differ:
        print("compare: answers and %d records the same in both builds" % (len(names) - 1))
    return differ


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "run":
        return session(args[1], args[2])
    if len(args) == 3 and args[0] == "compare":
        return compare(args[1], args[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
