#!/usr/bin/python3
"""Times one message through TSmtpCli (under Wine) and through curl, in one run.

    bench/smtp/run.py [--build build/win64] [--sizes 2,20] [--repeat 3]

Both clients send the same message (three header lines and a body of
76-character lines) to the test SMTP server of tests/smtpd on 127.0.0.1.
Needs the Wine environment of scripts/winenv (QUORIX_WINEPREFIX set) and the
win64 target smtp_bench built.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "tests", "smtpd", "server.py")
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run")


def write_message(path, body_bytes):
    lines = body_bytes // 78
    with open(path, "wb") as f:
        f.write(b"From: alice@x.test\r\nTo: bob@x.test\r\nSubject: benchmark\r\n\r\n")
        chunk = []
        for i in range(1, lines + 1):
            chunk.append(b"%08d %s\r\n" % (i, b"x" * 67))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    return lines


def configure(folder, tag):
    with open(os.path.join(folder, "config.tmp"), "w") as f:
        f.write('{"tag": "%s", "record_data": false}' % tag)
    os.replace(os.path.join(folder, "config.tmp"), os.path.join(folder, "config.json"))


def received_size(folder, tag):
    path = os.path.join(folder, "sessions", tag + "-1.txt")
    done = os.path.join(folder, "sessions", tag + "-1.done")
    deadline = time.monotonic() + 30
    while not os.path.exists(done) and time.monotonic() < deadline:
        time.sleep(0.05)
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"M "):
                return int(line.split()[-1])
    return -1


def timed(command):
    # Output into a file: Wine's helper processes inherit a pipe and would
    # keep it open long after the program itself has ended.
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        code = subprocess.call(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        out.seek(0)
        text = out.read().decode(errors="replace")
    if code != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), text))
    return elapsed, text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--sizes", default="2,20", help="body sizes in MB")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bin", "smtp_bench.exe")
    if not os.path.exists(bench):
        sys.exit("build the win64 target smtp_bench first (%s)" % bench)
    if not os.environ.get("QUORIX_WINEPREFIX"):
        sys.exit('start the Wine environment first: eval "$(scripts/winenv start PREFIX)"')

    folder = tempfile.mkdtemp(prefix="quorix-smtp-bench-")
    port_file = os.path.join(folder, "port")
    server = subprocess.Popen(["/usr/bin/python3", SERVER, "--dir", folder, "--port-file", port_file],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not os.path.exists(port_file):
            if server.poll() is not None:
                sys.exit("the test SMTP server did not start")
            time.sleep(0.05)
        port = open(port_file).read().strip()
        print("%-6s %10s %12s %12s %9s %9s %12s" % ("body", "curl s", "client s", "client send s",
                                                     "ratio", "send ratio", "peak MB"))
        run = 0
        for size in [int(s) for s in args.sizes.split(",")]:
            body = size * 1000 * 1000
            message = os.path.join(folder, "message-%d.eml" % size)
            write_message(message, body)
            curl_times, client_times, send_times, peaks = [], [], [], []
            for _ in range(args.repeat):
                run += 1
                tag = "curl%d" % run
                configure(folder, tag)
                elapsed, _ = timed(["curl", "-sS", "--url", "smtp://127.0.0.1:%s" % port,
                                    "--mail-from", "alice@x.test", "--mail-rcpt", "bob@x.test", "-T", message])
                curl_times.append(elapsed)
                curl_size = received_size(folder, tag)

                tag = "client%d" % run
                configure(folder, tag)
                elapsed, out = timed([WINE_RUN, bench, "127.0.0.1", port, str(body)])
                client_times.append(elapsed)
                fields = dict(re.findall(r"(\w+)=([0-9.]+)", out))
                send_times.append(float(fields["send_ms"]) / 1000)
                peaks.append(max(int(fields["peak_working_set"]), int(fields["peak_pagefile"])) / 1e6)
                client_size = received_size(folder, tag)
                if client_size <= 0 or abs(client_size - curl_size) > 100:
                    sys.exit("sizes differ: curl %d, client %d" % (curl_size, client_size))
            curl_s = statistics.median(curl_times)
            client_s = statistics.median(client_times)
            send_s = statistics.median(send_times)
            print("%-6s %10.3f %12.3f %12.3f %9.2f %9.2f %12.1f" % (
                "%d MB" % size, curl_s, client_s, send_s, client_s / curl_s, send_s / curl_s, max(peaks)))
        print("ratio: client process wall time (Wine start included) / curl wall time;")
        print("send ratio: the client's own time from Open to the end of DATA / curl wall time.")
    finally:
        server.terminate()
        server.wait(10)
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    main()
