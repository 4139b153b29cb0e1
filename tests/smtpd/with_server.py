#!/usr/bin/python3
"""Runs a command while the test SMTP server listens on a free port.

    with_server.py [--keep] -- COMMAND [ARG...]

The command sees QUORIX_SMTPD_PORT (the port on 127.0.0.1), QUORIX_SMTPD_DIR
(the control and record folder) and QUORIX_SMTPD_WINDIR (the same folder as
a Wine program names it). The exit code is the command's.

Under CTest (QUORIX_TEST_LOGS set) the folder is QUORIX_TEST_LOGS/smtpd,
kept when the command fails (a test killed at its time limit leaves it too);
otherwise it is a fresh temporary folder, kept only with --keep.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    args = sys.argv[1:]
    keep = False
    if args and args[0] == "--keep":
        keep, args = True, args[1:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2

    logs = os.environ.get("QUORIX_TEST_LOGS")
    if logs:
        folder = os.path.join(logs, "smtpd")
        shutil.rmtree(folder, ignore_errors=True)  # what an earlier failed run left
        os.makedirs(folder)
    else:
        folder = tempfile.mkdtemp(prefix="quorix-smtpd-")
    rc = run(folder, args)
    if keep or (logs and rc != 0):
        print("with_server: kept %s" % folder, file=sys.stderr)
    else:
        shutil.rmtree(folder, ignore_errors=True)
        if logs:
            try:
                os.rmdir(logs)  # empty unless the Windows program left its messages
            except OSError:
                pass
    return rc


def run(folder, args):
    port_file = os.path.join(folder, "port")
    log_path = os.path.join(folder, "server.log")
    with open(log_path, "wb") as log:
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--dir", folder,
                                   "--port-file", port_file],
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        # Stretched under emulation (the 32-bit lane).
        deadline = time.monotonic() + 20 * max(1, int(os.environ.get("QUORIX_TIME_SCALE", "1")))
        while not os.path.exists(port_file):
            if server.poll() is not None or time.monotonic() > deadline:
                print("with_server: the SMTP server did not start", file=sys.stderr)
                sys.stderr.write(open(log_path, errors="replace").read())
                return 1
            time.sleep(0.05)
        env = dict(os.environ)
        env["QUORIX_SMTPD_PORT"] = open(port_file).read().strip()
        env["QUORIX_SMTPD_DIR"] = folder
        env["QUORIX_SMTPD_WINDIR"] = "Z:" + folder.replace("/", "\\")
        rc = subprocess.call(args, env=env)
        if rc != 0:
            sys.stderr.write("with_server: server log (%s)\n" % log_path)
            sys.stderr.write(open(log_path, errors="replace").read()[-4000:])
        return rc
    finally:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()


if __name__ == "__main__":
    sys.exit(main())
