"""fmhost.exe driven one line at a time beside the test SMTP server.

The tests that run the reference's statements and examples need each
answer before they choose the next line (a script tests its answers), so
fmhost reads its script from a pipe and its answers are read back from a
file (Wine's helpers may hold a pipe open) as they appear. The test SMTP
server (tests/smtpd/) is found through the environment with_server.py sets.
"""

import email
import email.policy
import json
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "send"))
from mime_check import unflow  # noqa: E402  (the send tests' flowed reader)

# No call of these tests meets a server that makes it wait out a reply
# bound (120 s); a host that answers nothing past that is stuck.
# Under emulation (the 32-bit lane) the limits stretch by QUORIX_TIME_SCALE.
TIME_SCALE = max(1, int(os.environ.get("QUORIX_TIME_SCALE", "1")))
ANSWER_DEADLINE = 150 * TIME_SCALE
KEY = r"HKEY_CURRENT_USER\Software\VKT!\Quorix"


def win_path(path):
    return "Z:" + str(path).replace("/", "\\")


def escape(text):
    """A parameter as fmhost reads it: \\r \\n \\t \\0 \\\\ and \\xHH."""
    named = {"\\": "\\\\", "\r": "\\r", "\n": "\\n", "\t": "\\t", "\0": "\\0"}
    return "".join(named.get(c) or (c if " " <= c <= "~" else "\\x%02X" % ord(c)) for c in text)


def unescape(text):
    """An answer as fmhost prints it: CR as \\r, backslash as \\\\, other
    bytes outside printable ASCII as \\xHH."""
    out, i = [], 0
    while i < len(text):
        if text[i] != "\\":
            out.append(text[i])
            i += 1
        elif text[i + 1] == "x":
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
        else:
            out.append({"r": "\r", "\\": "\\"}[text[i + 1]])
            i += 2
    return "".join(out)


class Wine:
    """Windows programs in the test's Wine prefix (cmake/wine-run picks it)."""

    def __init__(self, wine_run, work):
        self.wine_run = wine_run
        self.work = pathlib.Path(work)
        self.work.mkdir(parents=True, exist_ok=True)

    def run(self, *args, check=True):
        """Runs a program to its end; answers its standard output."""
        out = self.work / "wine.out"
        with open(out, "wb") as f:
            rc = subprocess.call([self.wine_run, *args], stdin=subprocess.DEVNULL, stdout=f,
                                 stderr=subprocess.STDOUT)
        text = out.read_bytes().decode("latin-1")
        if rc != 0 and check:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), rc, text))
        return text if rc == 0 else ""

    def settings(self, values):
        """Replaces the plug-in's stored settings by `values` (name: text or
        number); None removes them all."""
        lines = ["Windows Registry Editor Version 5.00", "", "[-%s]" % KEY, ""]
        if values is not None:
            lines.append("[%s]" % KEY)
            for name, value in values.items():
                shown = ("dword:%08x" % value if isinstance(value, int)
                         else '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"'))
                lines.append('"%s"=%s' % (name, shown))
        reg = self.work / "settings.reg"
        reg.write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))
        self.run("reg", "import", win_path(reg))

    def temp_file(self, name, remove=False):
        """A file in Windows' temporary folder: its text ("" when there is
        none), or removed."""
        return self.run("cmd", "/c", "del" if remove else "type", "%TEMP%\\" + name, check=False)


class Host:
    """One fmhost.exe process: the plug-in from initialise to shut-down."""

    def __init__(self, wine, fmhost, name="fmhost"):
        self.wine = wine
        self.out = wine.work / (name + ".out")
        self.err = wine.work / (name + ".err")
        # The lines as run, for a reader of a failure.
        self.script = open(wine.work / (name + ".fmh"), "w", encoding="latin-1", newline="\n")
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.proc = subprocess.Popen([wine.wine_run, fmhost, "-"], stdin=subprocess.PIPE,
                                         stdout=out, stderr=err)
        self.answered = 0
        self.calls = []  # (function, parameter, answer) in order

    def _line(self, text):
        self.script.write(text + "\n")
        self.script.flush()
        self.proc.stdin.write((text + "\n").encode("latin-1"))
        self.proc.stdin.flush()

    def _answer(self):
        """Waits for the next line fmhost prints (one per init and call)."""
        deadline = time.monotonic() + ANSWER_DEADLINE
        while True:
            lines = self.out.read_bytes().decode("latin-1").split("\n")[:-1]  # complete ones
            if len(lines) > self.answered:
                self.answered += 1
                return lines[self.answered - 1].rstrip("\r")
            if self.proc.poll() is not None:
                raise RuntimeError("fmhost ended (%d): %s" % (self.proc.returncode, self.errors()))
            if time.monotonic() > deadline:
                raise RuntimeError("fmhost gave no answer within %d s" % ANSWER_DEADLINE)
            time.sleep(0.02)

    def init(self, version=5):
        self._line("init %d" % version)
        return self._answer()

    def call(self, function, parameter=""):
        self._line("call %s %s" % (function, escape(parameter)))
        answer = unescape(self._answer())
        self.calls.append((function, parameter, answer))
        return answer

    def idle(self):
        self._line("idle")

    def database(self, name, path):
        self._line("database %s %s" % (name, path))

    def errors(self):
        return self.err.read_bytes().decode("latin-1") if self.err.exists() else ""

    def close(self):
        """Shuts the plug-in down and ends fmhost; answers what it wrote to
        its error output (Wine's crash report goes there)."""
        if self.proc.poll() is None and not self.proc.stdin.closed:
            self._line("shutdown")
            self.proc.stdin.close()
        self.proc.wait(ANSWER_DEADLINE)
        self.script.close()
        return self.errors()


def start(wine, fmhost, server, settings=None, name="fmhost"):
    """The plug-in in a fresh fmhost, initialised, its stored settings
    pointing at the test server (and `settings` besides); answers the host
    and the answer to initialise."""
    values = {"Host": "127.0.0.1", "Port": server.port}
    values.update(settings or {})
    wine.settings(values)
    host = Host(wine, fmhost, name)
    return host, host.init(5)


class Session:
    """One connection as the test server recorded it."""

    def __init__(self, base):
        text = pathlib.Path(base + ".txt").read_bytes().decode("utf-8", "surrogateescape")
        self.lines = [(line[0], line[2:]) for line in text.split("\n") if line]
        self.messages = []
        k = 1
        while os.path.exists("%s-%d.eml" % (base, k)):
            raw = pathlib.Path("%s-%d.eml" % (base, k)).read_bytes()
            self.messages.append(email.message_from_bytes(raw, policy=email.policy.default))
            k += 1

    def of(self, kind):
        return [text for k, text in self.lines if k == kind]

    def commands(self):
        """The client's commands by their verb, message lines left out."""
        verbs = ("HELO", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "QUIT")
        return [text.split(" ")[0] for text in self.of("C") if text.split(" ")[0] in verbs]


class Server:
    """The test SMTP server that with_server.py started for this test."""

    def __init__(self):
        self.port = os.environ["QUORIX_SMTPD_PORT"]
        self.dir = pathlib.Path(os.environ["QUORIX_SMTPD_DIR"])

    def configure(self, tag, **members):
        """The settings of the following connections (tests/smtpd/README.md),
        their records named TAG-1, TAG-2 ..."""
        members["tag"] = tag
        aside = self.dir / "config.json.tmp"
        aside.write_text(json.dumps(members))
        os.replace(aside, self.dir / "config.json")

    def wait(self, tag, connection=1, timeout=60):
        """Waits until connection `connection` of `tag` has ended."""
        base = str(self.dir / "sessions" / ("%s-%d" % (tag, connection)))
        limit = timeout * TIME_SCALE
        deadline = time.monotonic() + limit
        while not os.path.exists(base + ".done"):
            if time.monotonic() > deadline:
                raise AssertionError("connection %s-%d did not end within %d s" % (tag, connection, limit))
            time.sleep(0.05)
        return Session(base)

    def sessions(self, tag):
        """The ended connections of `tag`, in order."""
        found = []
        while (self.dir / "sessions" / ("%s-%d.done" % (tag, len(found) + 1))).exists():
            found.append(Session(str(self.dir / "sessions" / ("%s-%d" % (tag, len(found) + 1)))))
        return found


def text_of(message, subtype):
    """The decoded text of the message's text/SUBTYPE part as a reader shows
    it (flowed text joined at its soft breaks), lines joined by LF, without
    the line end before the boundary; None when there is no such part."""
    for part in message.walk():
        if part.get_content_type() == "text/" + subtype:
            text = part.get_content().replace("\r\n", "\n")
            text = text[:-1] if text.endswith("\n") else text
            if part.get_param("format", "").lower() == "flowed":
                text = unflow(text, part.get_param("delsp", "").lower() == "yes")[:-1]
            return text
    return None


def defects(message):
    return sum(len(part.defects) for part in message.walk())
