#!/usr/bin/python3
"""Times the plug-in's send path against peer clients, in one run, interleaved.

    bench/smtp/run.py [--build build/win64] [--rounds 5] [--repeat 3]
                      [--sizes 1,5,20] [--messages 200] [--delays 1,10] [--strace]
                      [--against BUILD [--against-name NAME]] [--instructions]

Every client talks to the same discarding SMTP server (sink.c, built here
with cc -O2) on 127.0.0.1:
  - one message with an attachment of each size: fmhost.exe + Quorix.fmx
    under Wine against curl --upload-file of the very message the plug-in
    sent (recorded once by the sink);
  - MESSAGES messages over one "SMTP-Connect" against smtplib sending the
    plug-in's recorded message as often over one connection;
  - the same on a sink that delays each reply by DELAYS milliseconds (a
    server a round trip away): what each waits beyond the round trips.
With --against, the fmhost.exe and Quorix.fmx of a second win64 build
(bench/smtp/compare makes one of a given revision) send each attachment
too, in the same rounds, and each size gets the ratio of that build's time
over this one's; --instructions adds the instructions the fmhost process
executes for each attachment, counted by callgrind (the same on every run,
however busy the machine), for this build and the other.
Wine's start-up is measured by an fmhost run that only loads the plug-in
and is subtracted where a line says so; smtplib's by a run that only loads
the module. Each round runs every case REPEAT times except the plug-in's
many-messages run (once), in reverse order every other round; the figures
are medians over all runs (peak memory: the largest).
Needs the Wine environment of scripts/winenv (QUORIX_WINEPREFIX set) and
the win64 build; scripts/bench provides both.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINE_RUN = os.path.join(ROOT, "cmake", "wine-run")
PYTHON = "/usr/bin/python3"
SUCCESS = "Email Sent Successfully."


def windows_path(path):
    # Wine's Z: is the Linux root; fmhost scripts escape backslashes.
    return "Z:" + path.replace("/", "\\\\")


class Sink:
    """The discarding server; stats() waits for the line of the next finished session."""

    def __init__(self, binary, folder, record=None, delay_ms=0, name=""):
        self.folder = folder
        self.stats_file = os.path.join(folder, "stats" + name)
        port_file = os.path.join(folder, "port" + name)
        for path in (self.stats_file, port_file):
            if os.path.exists(path):
                os.remove(path)
        open(self.stats_file, "w").close()
        command = ([binary] + (["-d", str(delay_ms)] if delay_ms else []) + [port_file, self.stats_file] +
                   ([record] if record else []))
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                sys.exit("the SMTP sink did not start")
            time.sleep(0.01)
        with open(port_file) as f:
            self.port = f.read().strip()
        self.seen = 0

    def stats(self):
        deadline = time.monotonic() + 30
        while True:
            with open(self.stats_file) as f:
                lines = f.read().splitlines()
            if len(lines) > self.seen:
                _, messages, size = lines[self.seen].split()
                self.seen += 1
                return int(messages), int(size)
            if time.monotonic() > deadline:
                sys.exit("the SMTP sink saw no session end")
            time.sleep(0.005)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def run(command, folder, prefix=None):
    """Runs a program to its end; answers (wall seconds, CPU seconds, peak RSS in MB, output)."""
    # Output into a file: Wine's helper processes inherit a pipe and would
    # keep it open long after the program itself has ended.
    out_path = os.path.join(folder, "out")
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        process = subprocess.Popen((prefix or []) + command, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    with open(out_path, "rb") as f:
        text = f.read().decode(errors="replace")
    if process.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (process.returncode, " ".join(command), text[-2000:]))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, text


class WineServer:
    """CPU time of the persistent wineserver of the prefix: socket and
    synchronisation calls under Wine are partly done there."""

    def __init__(self, prefix):
        info = os.stat(prefix)
        self.folder = "server-%x-%x" % (info.st_dev, info.st_ino)
        self.pid = self.find()

    def find(self):
        found = None
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) == self.folder:
                    found = pid
            except OSError:
                pass
        return found

    def cpu(self):
        # A server of an earlier start may still be ending when this one
        # looked: then the one that runs now is found again.
        for _ in range(2):
            if self.pid is None:
                return 0.0
            try:
                with open("/proc/%s/stat" % self.pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            except OSError:
                self.pid = self.find()
        return 0.0


def write_script(path, port, body, sends):
    lines = ["init 5", "call SMTP-HostAssign 127.0.0.1", "call SMTP-PortAssign %s" % port,
             "call SMTP-FromAssign Alice <alice@x.test>", "call SMTP-ToAssign Bob <bob@x.test>",
             "call SMTP-SubjectAssign Benchmark", "call SMTP-BodyAssign %s" % body] + sends + ["shutdown"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class Case:
    """One program of a round; checks what the sink received when it talks SMTP."""

    def __init__(self, name, command, messages=0, size=0, answers=0, server=None):
        self.name, self.command, self.server = name, command, server
        self.messages, self.size, self.answers = messages, size, answers
        self.times, self.cpus, self.server_cpus, self.peaks = [], [], [], []
        self.sink = None  # the sink it talks to, when not the round's common one

    def run(self, folder, sink):
        sink = self.sink or sink
        before = self.server.cpu() if self.server else 0.0
        elapsed, cpu, peak, text = run(self.command, folder)
        if self.server:
            self.server_cpus.append(self.server.cpu() - before)
        if self.answers and text.count(SUCCESS) != self.answers:
            sys.exit("%s: %d of %d sends succeeded\n%s" % (self.name, text.count(SUCCESS), self.answers, text[-2000:]))
        if self.messages:
            messages, size = sink.stats()
            # Date and message identifiers may differ by a few bytes between messages.
            if messages != self.messages or abs(size - self.size) > 16 + self.size // 100:
                sys.exit("%s: the sink received %d messages, %d bytes; expected %d, %d" %
                         (self.name, messages, size, self.messages, self.size))
        self.times.append(elapsed)
        self.cpus.append(cpu)
        self.peaks.append(peak)

    def median(self):
        return statistics.median(self.times)

    def show(self):
        text = "%s %.3f s (CPU %.3f s" % (self.name, self.median(), statistics.median(self.cpus))
        if self.server:
            text += " + wineserver %.3f s" % statistics.median(self.server_cpus)
        return text + ")"


def instructions(fmhost, script, folder, sink):
    """Instructions the fmhost process executes (Wine's start-up included), by callgrind."""
    logs = os.path.join(folder, "callgrind")
    shutil.rmtree(logs, ignore_errors=True)
    os.mkdir(logs)
    env = dict(os.environ, WINEPREFIX=os.environ["QUORIX_WINEPREFIX"], WINEDEBUG="-all", LANG="C.UTF-8",
               LC_ALL="C.UTF-8")
    # Wine's loader starts the program again in the same process: valgrind
    # follows it there (and into any other process Wine starts, not counted).
    command = ["valgrind", "--tool=callgrind", "--trace-children=yes", "--callgrind-out-file=/dev/null",
               "--log-file=" + os.path.join(logs, "%p"), "/usr/lib/wine/wine64", fmhost, script]
    with open(os.path.join(folder, "out"), "wb") as out:
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env, check=True)
    sink.stats()
    total = 0
    for name in os.listdir(logs):
        with open(os.path.join(logs, name), "rb") as f:
            text = f.read().decode(errors="replace")
        commands = re.findall(r"== Command: (.*)", text)
        collected = re.findall(r"== Collected : (\d+)", text)
        if commands and "fmhost.exe" in commands[-1] and collected:
            total += int(collected[-1])
    return total


def strace_summary(command, folder, sink, title):
    """Prints the busiest system calls of the Wine process and its threads."""
    trace = os.path.join(folder, "strace.txt")
    elapsed, _, _, _ = run(command, folder, ["strace", "-c", "-f", "-o", trace])
    sink.stats()
    print("\n== strace -c -f: %s (%.2f s under strace)" % (title, elapsed))
    with open(trace) as f:
        lines = f.read().splitlines()
    # Header, separator and the first ten rows; the total line last.
    print("\n".join(lines[:12] + lines[-2:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each short case per round")
    parser.add_argument("--sizes", default="1,5,20", help="attachment sizes in MB (10^6 bytes)")
    parser.add_argument("--messages", type=int, default=200)
    parser.add_argument("--delays", default="1,10", help="reply delays of the slow sinks in ms (empty: none)")
    parser.add_argument("--strace", action="store_true", help="also show an strace -c summary of the largest "
                        "attachment and of the many-messages run")
    parser.add_argument("--against", help="another win64 build folder whose fmhost.exe and Quorix.fmx send "
                        "the attachments in the same rounds")
    parser.add_argument("--against-name", help="what the other build is called in the output (default: its folder)")
    parser.add_argument("--instructions", action="store_true", help="also count the instructions of the fmhost "
                        "process for each attachment with callgrind, for both builds")
    args = parser.parse_args()
    fmhost = os.path.join(args.build, "bin", "fmhost.exe")
    if not os.path.exists(fmhost):
        sys.exit("build the win64 preset first (%s)" % fmhost)
    if not os.environ.get("QUORIX_WINEPREFIX"):
        sys.exit('start the Wine environment first: eval "$(scripts/winenv start PREFIX)"')
    if args.strace and not shutil.which("strace"):
        sys.exit("--strace needs strace (apt-get install strace)")
    if args.instructions and not shutil.which("valgrind"):
        sys.exit("--instructions needs valgrind (apt-get install valgrind)")
    other = os.path.join(args.against, "bin", "fmhost.exe") if args.against else None
    if other and not os.path.exists(other):
        sys.exit("no fmhost.exe in the other build (%s)" % other)
    other_name = args.against_name or args.against
    sizes = sorted(int(s) for s in args.sizes.split(","))
    delays = [int(d) for d in args.delays.split(",") if d]

    folder = tempfile.mkdtemp(prefix="quorix-smtp-bench-")
    sink_binary = os.path.join(folder, "sink")
    subprocess.check_call(["cc", "-O2", "-o", sink_binary, os.path.join(HERE, "sink.c")])
    sinks = []
    try:
        # The plug-in's own messages, recorded once (this also warms Wine up).
        record = os.path.join(folder, "recorded")
        os.mkdir(record)
        sink = Sink(sink_binary, folder, record)
        sinks.append(sink)
        scripts = {}
        for size in sizes:
            attachment = os.path.join(folder, "attachment-%d.bin" % size)
            with open(attachment, "wb") as f:
                f.write(os.urandom(size * 1000 * 1000))
            scripts[size] = os.path.join(folder, "attach-%d.fmh" % size)
            write_script(scripts[size], "@PORT@", "The file is attached.",
                         ["call SMTP-AttachAssign %s" % windows_path(attachment), "call SMTP-Send"])
        scripts["one"] = os.path.join(folder, "one.fmh")
        write_script(scripts["one"], "@PORT@", "Hello,\\r\\ra short message of the benchmark.",
                     ["call SMTP-Connect", "call SMTP-Send", "call SMTP-Disconnect"])
        scripts["many"] = os.path.join(folder, "many.fmh")
        write_script(scripts["many"], "@PORT@", "Hello,\\r\\ra short message of the benchmark.",
                     ["call SMTP-Connect"] + ["call SMTP-Send"] * args.messages + ["call SMTP-Disconnect"])
        scripts["load"] = os.path.join(folder, "load.fmh")
        with open(scripts["load"], "w") as f:
            f.write("init 5\nshutdown\n")

        def script_for(key, port):
            path = "%s.%s.run" % (scripts[key], port)
            with open(scripts[key]) as src, open(path, "w") as dst:
                dst.write(src.read().replace("@PORT@", port))
            return path

        recorded = {}
        for n, key in enumerate(sizes + ["one"], 1):
            _, _, _, text = run([WINE_RUN, fmhost, script_for(key, sink.port)], folder)
            if SUCCESS not in text:
                sys.exit("the plug-in did not send (%s):\n%s" % (key, text[-2000:]))
            sink.stats()
            recorded[key] = os.path.join(record, "%d.eml" % n)
        sink.stop()
        sinks.remove(sink)

        sink = Sink(sink_binary, folder)
        sinks.append(sink)
        port = sink.port
        server = WineServer(os.environ["QUORIX_WINEPREFIX"])
        load = Case("fmhost start-up", [WINE_RUN, fmhost, script_for("load", port)], server=server)
        short = [load]
        attach = {}
        against = {}
        if other:
            other_load = Case("fmhost %s start-up" % other_name, [WINE_RUN, other, script_for("load", port)],
                              server=server)
            short.append(other_load)
        for size in sizes:
            length = os.path.getsize(recorded[size])
            client = Case("fmhost %d MB" % size, [WINE_RUN, fmhost, script_for(size, port)], 1, length, 1, server)
            curl = Case("curl %d MB" % size,
                        ["curl", "-sS", "smtp://127.0.0.1:%s" % port, "--mail-from", "alice@x.test",
                         "--mail-rcpt", "bob@x.test", "--upload-file", recorded[size]], 1, length)
            attach[size] = (client, curl)
            short += [client, curl]
            if other:
                # The other build's message may differ by a few header bytes.
                against[size] = Case("fmhost %s %d MB" % (other_name, size),
                                     [WINE_RUN, other, script_for(size, port)], 1, length, 1, server)
                short.append(against[size])
        length = os.path.getsize(recorded["one"])
        many = Case("fmhost", [WINE_RUN, fmhost, script_for("many", port)], args.messages,
                    args.messages * length, args.messages, server)
        smtplib = Case("smtplib", [PYTHON, os.path.join(HERE, "smtplib_send.py"), port, recorded["one"],
                                        str(args.messages)], args.messages, args.messages * length)
        python = Case("python3 start-up", [PYTHON, os.path.join(HERE, "smtplib_send.py"), port, recorded["one"], "0"])
        # smtplib's own work is short beside the interpreter's start-up: it is repeated too.
        cases = (short + [smtplib, python]) * args.repeat + [many]
        slow = {}
        for delay in delays:
            slow_sink = Sink(sink_binary, folder, delay_ms=delay, name="-%dms" % delay)
            sinks.append(slow_sink)
            pair = (Case("fmhost", [WINE_RUN, fmhost, script_for("many", slow_sink.port)], args.messages,
                         args.messages * length, args.messages, server),
                    Case("smtplib", [PYTHON, os.path.join(HERE, "smtplib_send.py"), slow_sink.port, recorded["one"],
                                     str(args.messages)], args.messages, args.messages * length))
            for case in pair:
                case.sink = slow_sink
            slow[delay] = pair
            cases += list(pair)

        for round_no in range(args.rounds):
            for case in cases if round_no % 2 == 0 else reversed(cases):
                case.run(folder, sink)

        start = load.median()
        py_start = python.median()
        print("Medians over %d interleaved rounds (%d runs of each short case); wall time, and the CPU "
              "time of the process (and of the wineserver)." % (args.rounds, args.rounds * args.repeat))
        print("Start-up: %s; %s" % (load.show(), python.show()))
        for size in sizes:
            client, curl = attach[size]
            c, p = client.median(), curl.median()
            print("%s (message %.1f MB), %s" % (client.show(), client.size / 1e6, curl.show()))
            print("ratio attachment %d MB, Wine start-up included:   %6.2f" % (size, c / p))
            print("ratio attachment %d MB, Wine start-up subtracted: %6.2f" % (size, (c - start) / p))
            if other:
                o = against[size].median()
                print("%s, start-up %.3f s" % (against[size].show(), other_load.median()))
                print("ratio attachment %d MB, %s / this build, start-up subtracted: %6.2f"
                      % (size, other_name, (o - other_load.median()) / (c - start)))
        c, p = many.median(), smtplib.median()
        print("%d messages on one connection: %s, %s" % (args.messages, many.show(), smtplib.show()))
        print("ratio %d messages, start-up included:   %6.2f" % (args.messages, c / p))
        print("ratio %d messages, start-up subtracted: %6.2f" % (args.messages, (c - start) / (p - py_start)))
        print("per message: fmhost %.1f ms, smtplib %.1f ms" % (1000 * (c - start) / args.messages,
                                                                1000 * (p - py_start) / args.messages))
        for delay in delays:
            client, peer = slow[delay]
            c, p = client.median() - start, peer.median() - py_start
            print("%d messages, each reply delayed %d ms: %s, %s" % (args.messages, delay, client.show(), peer.show()))
            print("ratio %d messages, replies delayed %d ms, start-up subtracted: %6.2f" % (args.messages, delay, c / p))
            print("per message: fmhost %.1f ms, smtplib %.1f ms" % (1000 * c / args.messages,
                                                                    1000 * p / args.messages))
        peaks = {size: max(attach[size][0].peaks) for size in sizes}
        print("peak memory of the Wine process: loading only %.1f MB, %s" % (
            max(load.peaks), ", ".join("%d MB attachment %.1f MB" % (s, peaks[s]) for s in sizes)))
        if len(sizes) > 1:
            print("memory growth from %d to %d MB attachment: %.2f MB" % (sizes[0], sizes[-1],
                                                                          peaks[sizes[-1]] - peaks[sizes[0]]))
        if args.instructions:
            for size in sizes:
                script = script_for(size, port)
                here = instructions(fmhost, script, folder, sink)
                if other:
                    then = instructions(other, script, folder, sink)
                    print("instructions attachment %d MB (%s %d, this build %d): %.3f"
                          % (size, other_name, then, here, then / here))
                else:
                    print("instructions attachment %d MB: %d" % (size, here))
        if args.strace:
            strace_summary(attach[sizes[-1]][0].command, folder, sink, "one message, %d MB attachment" % sizes[-1])
            strace_summary(many.command, folder, sink, "%d messages on one connection" % args.messages)
    finally:
        for sink in sinks:
            sink.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
