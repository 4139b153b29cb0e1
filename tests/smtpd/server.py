#!/usr/bin/python3
"""Test SMTP server on aiosmtpd that records every session and injects faults.

Listens on 127.0.0.1. Before each connection it reads DIR/config.json (see
README.md) and writes the session's record into DIR/sessions/ when the
connection ends: TAG-N.txt (the dialogue), TAG-N-K.eml (message K as
received) and then the marker TAG-N.done.
"""

import argparse
import asyncio
import email
import email.policy
import hashlib
import hmac
import json
import os
import re
import signal
import socket
import struct
import time
from collections import defaultdict

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, auth_mechanism

LONG_LINE = b"500 " + b"x" * 5000
# Faults after which the server answers nothing more on the connection.
SILENT = ("STALL", "DROP", "RESET", "CONTINUE")

_tag_counts = defaultdict(int)


def load_config(folder):
    try:
        with open(os.path.join(folder, "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


class Recorder:
    """The record of one session, written when the connection ends."""

    def __init__(self, folder, tag):
        _tag_counts[tag] += 1
        self.base = os.path.join(folder, "sessions", "%s-%d" % (tag, _tag_counts[tag]))
        self.lines = []
        self.messages = 0
        self.rx = b""

    def add(self, kind, text):
        if isinstance(text, str):
            text = text.encode("utf-8", "surrogateescape")
        self.lines.append(kind.encode() + b" " + text)

    def client_bytes(self, data, keep_line):
        self.rx += data
        while True:
            end = self.rx.find(b"\r\n")
            if end < 0:
                break
            line, self.rx = self.rx[:end], self.rx[end + 2:]
            if keep_line(line):
                self.add("C", line)

    def message(self, envelope):
        self.messages += 1
        path = "%s-%d.eml" % (self.base, self.messages)
        content = envelope.original_content or b""
        with open(path, "wb") as f:
            f.write(content)
        self.add("M", "%d %s %s %d" % (self.messages, envelope.mail_from,
                                       ",".join(envelope.rcpt_tos), len(content)))
        msg = email.message_from_bytes(content, policy=email.policy.default)
        defects = sum(len(part.defects) for part in msg.walk())
        self.add("X", "%d defects=%d" % (self.messages, defects))
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            self.add("P", "%d %s %s %s" % (self.messages, part.get_content_type(),
                                           part.get_filename() or "-",
                                           hashlib.md5(payload).hexdigest().upper()))

    def close(self):
        with open(self.base + ".txt", "wb") as f:
            f.write(b"\n".join(self.lines) + b"\n")
        with open(self.base + ".done", "w"):
            pass


class Handler:
    async def handle_DATA(self, server, session, envelope):
        server.rec.message(envelope)
        action = server.action("EOM", 1)
        if action is None:
            return "250 OK: message accepted"
        if action in SILENT:
            server.apply_silent(action)
            return "250 OK"
        return "\r\n".join(server.reply_lines(action))


class RecordingSMTP(SMTP):
    # The client under test may send lines longer than RFC 5321 allows.
    line_length_limit = 1 << 16

    def __init__(self, folder):
        self.cfg = load_config(folder)
        self.folder = folder
        auth = self.cfg.get("auth", {})
        self.user = auth.get("user", "alice")
        self.password = auth.get("password", "secret")
        super().__init__(Handler(), hostname="smtpd.test", ident="test server",
                         auth_require_tls=False, authenticator=self.authenticate,
                         data_size_limit=None, timeout=self.cfg.get("idle_timeout", 120))
        self.rec = Recorder(folder, self.cfg.get("tag", "session"))
        self.greeted = False
        self.stalled = False
        self.in_data = False
        self.data_bytes = 0
        self.talker = None
        self.pending = []
        self.counts = defaultdict(int)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self.overridable(verb, method)

    # -- configuration -----------------------------------------------------

    def action(self, verb, count):
        replies = self.cfg.get("replies", {})
        key = "%s#%d" % (verb, count)
        if key in replies:
            return replies[key]
        return replies.get(verb)

    @staticmethod
    def reply_lines(action):
        return [action] if isinstance(action, str) else list(action)

    def overridable(self, verb, method):
        async def run(arg):
            self.counts[verb] += 1
            action = self.action(verb, self.counts[verb])
            if verb == "RCPT" and action is None:
                action = self.recipient_refusal(arg)
            if verb in ("HELO", "EHLO") and action is None:
                action = self.helo_refusal(arg)
            if action is None:
                return await method(arg)
            if action in SILENT:
                self.apply_silent(action)
            elif action == "LONG":
                await self.write_lines([LONG_LINE])
            elif action == "LONGNOEND":
                self.transport.write(LONG_LINE)
                self.rec.add("S", LONG_LINE + b" (no line end)")
                self.stalled = True
            elif isinstance(action, str) and action.startswith(("NOEND ", "NOENDDROP ")):
                # A reply line that never ends: its text, then silence or a close.
                text = action.partition(" ")[2].encode("latin-1")
                self.transport.write(text)
                self.rec.add("S", text + b" (no line end)")
                self.stalled = True
                if action.startswith("NOENDDROP "):
                    self.apply_silent("DROP")
            else:
                await self.write_lines([line.encode("latin-1") for line in self.reply_lines(action)])
        return run

    def recipient_refusal(self, arg):
        """The refusal of a recipient named in refused_recipients, or of one
        from the rcpt_452_from-th RCPT of the session on."""
        address = re.sub(r"^TO:\s*<?([^>]*)>?.*$", r"\1", arg or "", flags=re.I).strip()
        if address.lower() in (a.lower() for a in self.cfg.get("refused_recipients", [])):
            return ["550 5.1.1 <%s>: Recipient address rejected" % address]
        if self.counts["RCPT"] >= self.cfg.get("rcpt_452_from", float("inf")):
            return ["452 4.5.3 Too many recipients"]
        return None

    def helo_refusal(self, arg):
        """With fqdn_helo, Postfix's reject_non_fqdn_helo_hostname: a name
        that is neither a domain name nor an address literal. An empty one is
        aiosmtpd's own 501."""
        name = (arg or "").strip()
        if not self.cfg.get("fqdn_helo") or not name:
            return None
        if re.fullmatch(r"\[[^\]]+\]|[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+\.?", name):
            return None
        return ["504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname" % name]

    def apply_silent(self, action):
        if action == "STALL":
            self.rec.add("E", "stalled")
            self.stalled = True
        elif action == "CONTINUE":
            # A reply that never ends: a continuation line once a second.
            self.rec.add("E", "continuing")
            self.stalled = True
            self.talker = asyncio.ensure_future(self.keep_talking())
        elif action == "RESET":
            self.rec.add("E", "reset")
            sock = self.transport.get_extra_info("socket")
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.transport.abort()
        else:
            self.rec.add("E", "dropped")
            self.transport.close()

    async def keep_talking(self):
        while self.transport is not None and not self.transport.is_closing():
            self.transport.write(b"250-still thinking\r\n")
            await asyncio.sleep(1)

    # -- transport ---------------------------------------------------------

    def connection_made(self, transport):
        sock = transport.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.cfg.get("small_window"):
                # Fixed small: the client's writes block soon after reading stops.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
        super().connection_made(transport)

    def _timeout_cb(self):
        # The idle time-out: a goodbye line first if one is configured, as
        # servers that say why they close.
        self.rec.add("E", "idle timeout")
        goodbye = self.cfg.get("idle_reply")
        if goodbye and not self.stalled:
            self.rec.add("S", goodbye)
            self.transport.write(goodbye.encode("latin-1") + b"\r\n")
        super()._timeout_cb()

    def connection_lost(self, error):
        if self.talker is not None:
            self.talker.cancel()
        self.rec.add("E", "closed")
        self.rec.close()
        super().connection_lost(error)

    def data_received(self, data):
        self.rec.client_bytes(data, self.keep_client_line)
        if self.in_data:
            self.rec.add("W", str(len(data)))  # one read of message data
            self.data_bytes += len(data)
            if self.data_bytes >= self.cfg.get("drop_after_data_bytes", float("inf")):
                self.rec.add("E", "dropped after %d data bytes" % self.data_bytes)
                self.in_data = False
                self.transport.abort()
                return
            if self.data_bytes >= self.cfg.get("pause_after_data_bytes", float("inf")):
                self.rec.add("E", "stopped reading after %d data bytes" % self.data_bytes)
                self.in_data = False
                self.stalled = True
                self.transport.pause_reading()
                return
            if self.cfg.get("read_rate"):
                self.read_slowly(len(data))
        super().data_received(data)

    def read_slowly(self, size):
        # A slow line: after each read of message data reading rests as long
        # as those bytes take at read_rate bytes a second. The stream reader
        # resumes the transport when its buffer empties: not while resting.
        transport = self.transport
        resume_reading = transport.resume_reading
        transport.resume_reading = lambda: None
        transport.pause_reading()

        def resume():
            transport.resume_reading = resume_reading
            if not self.stalled and not transport.is_closing():
                resume_reading()
        asyncio.get_event_loop().call_later(size / self.cfg["read_rate"], resume)

    def keep_client_line(self, line):
        return not self.in_data or line == b"." or self.cfg.get("record_data", True)

    async def push(self, status):
        if isinstance(status, str):
            status = status.encode("utf-8" if self.enable_SMTPUTF8 else "ascii")
        lines = status.split(b"\r\n")
        if not self.greeted:
            self.greeted = True
            greeting = self.cfg.get("greeting")
            if greeting == "STALL":
                self.apply_silent("STALL")
            elif greeting == "LONG":
                lines = [LONG_LINE]
            elif greeting == "LONGNOEND":
                self.transport.write(LONG_LINE)
                self.rec.add("S", LONG_LINE + b" (no line end)")
                self.stalled = True
            elif greeting is not None:
                lines = [line.encode("latin-1") for line in self.reply_lines(greeting)]
        if self.stalled:
            return
        if self.cfg.get("multiline") and len(lines) == 1 and re.match(rb"\d{3} ", lines[0]):
            lines = [lines[0][:3] + b"-" + lines[0][4:], lines[0]]
        # Lines of one reply go out together, so a client sees several at once.
        self.pending += lines
        if re.match(rb"\d{3}-", self.pending[-1]):
            return
        lines, self.pending = self.pending, []
        await self.write_lines(lines)

    async def write_lines(self, lines):
        if self.stalled or self.transport is None:
            return
        self.in_data = False
        for line in lines:
            self.rec.add("S", line)
        if self.cfg.get("split"):
            # Each line in two packets: the first bytes of the code, then the rest.
            for line in lines:
                for piece in (line[:2], line[2:] + b"\r\n"):
                    self._writer.write(piece)
                    await self._writer.drain()
                    await asyncio.sleep(0.05)
        else:
            end = b"\n" if self.cfg.get("lf_only") else b"\r\n"
            self._writer.write(b"".join(line + end for line in lines))
            await self._writer.drain()
        if lines and lines[-1].startswith(b"354"):
            self.in_data = True
            self.data_bytes = 0

    # -- login ---------------------------------------------------------------

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("latin-1")
        password = auth_data.password.decode("latin-1")
        ok = login == self.user and password == self.password
        self.rec.add("A", "%s %s %s\t%s" % (mechanism, "ok" if ok else "fail", login, password))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    @auth_mechanism("CRAM-MD5")
    async def auth_CRAM__MD5(self, _, args):
        challenge = self.cfg.get("cram_challenge") or "<%d.%d@smtpd.test>" % (os.getpid(), time.time_ns())
        answer = await self.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False)  # challenge_auth has answered already
        user, _, digest = answer.decode("latin-1").partition(" ")
        expected = hmac.new(self.password.encode("latin-1"), challenge.encode("latin-1"), hashlib.md5).hexdigest()
        ok = user == self.user and digest == expected
        self.rec.add("A", "CRAM-MD5 %s %s\t%s" % ("ok" if ok else "fail", user, digest))
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode("latin-1"), b""))


async def serve(folder, port, port_file):
    os.makedirs(os.path.join(folder, "sessions"), exist_ok=True)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: RecordingSMTP(folder), "127.0.0.1", port)
    actual = server.sockets[0].getsockname()[1]
    if port_file:
        with open(port_file + ".tmp", "w") as f:
            f.write(str(actual))
        os.replace(port_file + ".tmp", port_file)
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    async with server:
        await stop


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True, help="control and record folder")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--port-file", help="where to write the port listened on")
    args = parser.parse_args()
    asyncio.run(serve(args.dir, args.port, args.port_file))


if __name__ == "__main__":
    main()
