#!/usr/bin/python3
"""What docs/functions.md says the plug-in answers, run through fmhost.exe
against the test SMTP server, so that the reference cannot drift from it:
the opening that times out, a connection the server closed while it was
idle, the sender of each send over one connection, the answer's length
limit, the blanks at the end of text lines and the address items; and what
docs/delivery.md says of the X-Mailer line.

    answers_test.py --wine-run W --fmhost F --work DIR [unittest options]

(beside the server: tests/smtpd/with_server.py -- answers_test.py ...).
"""

import argparse
import pathlib
import re
import sys
import time
import unittest

import fmhost_session as fm

SENT = "Email Sent Successfully."
CLOSED = "ERROR: Send: Connection closed by the server"
CONNECTED = "Connected to 127.0.0.1"
ARGS = None


class Answers(unittest.TestCase):
    def setUp(self):
        self.wine = fm.Wine(ARGS.wine_run, ARGS.work)
        self.server = fm.Server()
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            errors = host.close()
            if errors.strip():
                print(errors)  # a crash report fails the test through CTest
        self.wine.settings(None)

    def plugin(self, tag, settings=None, **server):
        """A fresh plug-in in a fresh fmhost with a message ready to send,
        and the server's settings for the following connections."""
        self.server.configure(tag, **server)
        host, answer = fm.start(self.wine, ARGS.fmhost, self.server, settings, tag)
        self.hosts.append(host)
        self.assertEqual("4", answer)
        host.call("SMTP-FromAssign", "ann@example.org")
        host.call("SMTP-ToAssign", "bob@example.org")
        host.call("SMTP-BodyAssign", "Hello Bob")
        return host

    def test_opening_that_never_completes_in_time_answers_426(self):
        for function in ("SMTP-Connect", "SMTP-Send"):
            with self.subTest(function):
                host = self.plugin(function, {"Timeout": 2}, greeting="STALL")
                start = time.monotonic()
                self.assertEqual("ERROR: Send: 426 Operation aborted.", host.call(function))
                self.assertGreaterEqual(time.monotonic() - start, 1.9, "the answer waits for Timeout")
                self.assertEqual("Disconnected from 127.0.0.1", host.call("SMTP-Disconnect"),
                                 "nothing is left open")

    def test_server_closes_an_idle_connection_of_connect(self):
        goodbye = "421 4.4.2 smtpd.test Error: timeout exceeded"
        cases = [
            # name, the server's goodbye line, idle call before the next step,
            # the calls after the close with their answers, connections they open
            ("noticed at the send", None, False,
             [("SMTP-Send", CLOSED), ("SMTP-Connect", CONNECTED), ("SMTP-Send", SENT)], 1),
            ("noticed at the send, the server said why", goodbye, False,
             [("SMTP-Send", "ERROR: Send: " + goodbye), ("SMTP-Connect", CONNECTED), ("SMTP-Send", SENT)], 1),
            # Each send opens a connection of its own and closes it again.
            ("noticed while the plug-in had idle time", None, True,
             [("SMTP-Send", SENT), ("SMTP-Send", SENT), ("SMTP-Connect", CONNECTED)], 3),
            ("connect and disconnect before noticing", None, False,
             [("SMTP-Connect", "ERROR: Connect: Already connected."), ("SMTP-Disconnect", CLOSED),
              ("SMTP-Connect", CONNECTED)], 1),
        ]
        for n, (name, reply, idle, calls, opened) in enumerate(cases):
            with self.subTest(name):
                tag = "idle%d" % n
                host = self.plugin(tag, idle_timeout=2, idle_reply=reply)
                self.assertEqual(CONNECTED, host.call("SMTP-Connect"))
                # Later connections without the time-out.
                self.server.configure(tag + "-later")
                closed = self.server.wait(tag)
                self.assertEqual(["HELO"], closed.commands(), "closed by the server while idle")
                if idle:
                    host.idle()
                self.assertEqual(calls, [(f, host.call(f)) for f, _ in calls])
                self.assertEqual("Disconnected from 127.0.0.1", host.call("SMTP-Disconnect"))
                later = [self.server.wait(tag + "-later", k) for k in range(1, opened + 1)]
                self.assertEqual([s.commands()[-1] for s in later], ["QUIT"] * opened, "each closed with QUIT")
                self.assertEqual(len([a for _, a in calls if a == SENT]), sum(len(s.messages) for s in later))
                self.assertEqual([], self.server.sessions(tag + "-later")[opened:])

    def test_sender_is_taken_at_every_send_over_one_connection(self):
        host = self.plugin("sender", auth={"user": "alice", "password": "secret"})
        host.call("SMTP-AuthTypeAssign", "Login")
        host.call("SMTP-UsernameAssign", "alice")
        host.call("SMTP-PasswordAssign", "secret")
        self.assertEqual(CONNECTED, host.call("SMTP-Connect"))
        # Host, port and login stay those of the connection.
        host.call("SMTP-HostAssign", "nowhere.invalid")
        host.call("SMTP-PortAssign", "1")
        host.call("SMTP-UsernameAssign", "mallory")
        host.call("SMTP-PasswordAssign", "wrong")
        for sender in ("Bea <bea@example.org>", "cy@example.org"):
            host.call("SMTP-FromAssign", sender)
            self.assertEqual(SENT, host.call("SMTP-Send"))
        self.assertTrue(host.call("SMTP-Disconnect").startswith("Disconnected from "))
        session = self.server.wait("sender")
        self.assertEqual(["LOGIN ok alice"], [a.split("\t")[0] for a in session.of("A")])
        self.assertEqual(["1 bea@example.org", "2 cy@example.org"],
                         [" ".join(m.split(" ")[:2]) for m in session.of("M")])
        self.assertEqual([[("Bea", "bea@example.org")], [("", "cy@example.org")]],
                         [[(a.display_name, a.addr_spec) for a in m["From"].addresses] for m in session.messages])

    def test_answer_is_cut_after_the_character_past_63997(self):
        host = self.plugin("limit")
        long = "word " * 14000
        kept = "Body Assigned:\r" + long[:63998 - len("Body Assigned:\r")]
        cases = [
            # name, parameter, the answer's length, the answer
            ("one line", long, 63998, kept),
            ("a cut line that is not the last keeps its return", long + "\ry", 63999, kept + "\r"),
        ]
        for name, parameter, length, expected in cases:
            with self.subTest(name):
                answer = host.call("SMTP-BodyAssign", parameter)
                self.assertEqual(length, len(answer))
                self.assertEqual(expected, answer)
        # Only the answer is cut: the message sends the whole text.
        self.assertEqual(SENT, host.call("SMTP-Send"))
        message = self.server.wait("limit").messages[0]
        self.assertEqual(long.rstrip() + "\ny", fm.text_of(message, "plain"))

    def test_blanks_at_the_end_of_text_lines_are_dropped(self):
        cases = [
            # name, header, body, footer, HTML body, text and HTML as read
            ("plain text", "Hello   ", "Dear Jo,   \r\t\r   \rend \t", "Sales  ",
             "<p>Dear Jo,</p>   \r<p>end</p>\t",
             "Hello\nDear Jo,\n\n\nend\nSales", "<p>Dear Jo,</p>\n<p>end</p>"),
            # Mac Roman 8E is é: the text part goes quoted-printable.
            ("quoted-printable", "", "Caf\x8e   \rend  ", "", "", "Caf\u00e9\nend", None),
        ]
        for n, (name, header, body, footer, html, text, html_read) in enumerate(cases):
            with self.subTest(name):
                tag = "blanks%d" % n
                host = self.plugin(tag)
                host.call("SMTP-HeaderAssign", header)
                host.call("SMTP-BodyAssign", body)
                host.call("SMTP-FooterAssign", footer)
                host.call("SMTP-HTMLBodyAssign", html)
                self.assertEqual(SENT, host.call("SMTP-Send"))
                session = self.server.wait(tag)
                self.assertEqual(1, len(session.messages))
                message = session.messages[0]
                self.assertEqual(0, fm.defects(message))
                self.assertEqual(text, fm.text_of(message, "plain"))
                self.assertEqual(html_read, fm.text_of(message, "html"))
                wire = [line for k, line in session.lines if k == "C"]
                self.assertEqual([], [line for line in wire if line.endswith((" ", "\t"))])

    def test_x_mailer_is_replaced_or_dropped(self):
        own = "Quorix - FileMaker Pro Email Plugin (win ver. 3.0.7)"
        cases = [
            # name, EHead2, the parameters of SMTP-EmailHeaderAppend in order, X-Mailer as read
            ("Quorix's own", None, [], own),
            ("replaced", None, ["X-Mailer=Orders 2.1"], "Orders 2.1"),
            ("dropped", None, ["X-Mailer="], None),
            ("the first empty line removes the message's own", None, ["X-Mailer=Orders 2.1", "X-Mailer="], own),
            ("the second one drops it", None, ["X-Mailer=Orders 2.1", "X-Mailer=", "X-Mailer="], None),
            ("dropped for every message by the setting", "X-Mailer=", [], None),
        ]
        for n, (name, setting, appends, expected) in enumerate(cases):
            with self.subTest(name):
                tag = "mailer%d" % n
                host = self.plugin(tag, None if setting is None else {"EHead2": setting})
                for line in appends:
                    host.call("SMTP-EmailHeaderAppend", line)
                self.assertEqual(SENT, host.call("SMTP-Send"))
                message = self.server.wait(tag).messages[0]
                self.assertEqual(expected, message["X-Mailer"])

    def test_address_items_go_where_the_table_says(self):
        # The table of "Recipients and sender": each item goes to its address, kept as it says.
        docs = (pathlib.Path(__file__).parents[2] / "docs" / "functions.md").read_text(encoding="utf-8")
        table = docs[docs.index("| Item | Sent to | Kept as |"):].split("\n\n")[0].splitlines()[2:]
        cases = []
        for row in table:
            item, sent, kept = [cell.strip() for cell in row.strip("|").split(" | ")]
            item = re.search(r"`([^`]*)`", item).group(1)
            kept = item if kept.startswith("as typed") else re.search(r"`([^`]*)`", kept).group(1)
            cases.append((item, [kept], [sent]))
        self.assertGreater(len(cases), 5, "the table is where it was")
        # Separators and groups, as the text after it says.
        cases += [
            ("ann@example.org; jo@example.com", ["ann@example.org", "jo@example.com"],
             ["ann@example.org", "jo@example.com"]),
            ("Partners: ben@example.com, carol@example.com;", ["ben@example.com", "carol@example.com"],
             ["ben@example.com", "carol@example.com"]),
            ("Re: Jo <jo@example.com>", ["Jo <jo@example.com>"], ["jo@example.com"]),
            ('"Re: Jo" <jo@example.com>', ['"Re: Jo" <jo@example.com>'], ["jo@example.com"]),
        ]
        host = self.plugin("addresses0")
        for n, (item, kept, sent) in enumerate(cases):
            with self.subTest(item):
                tag = "addresses%d" % n
                self.server.configure(tag)
                self.assertEqual("\r".join(["To Assigned:"] + kept), host.call("SMTP-ToAssign", item))
                self.assertEqual(SENT, host.call("SMTP-Send"))
                rcpt = [c for c in self.server.wait(tag).of("C") if c.startswith("RCPT ")]
                self.assertEqual(["RCPT TO:<%s>" % a for a in sent], rcpt)
        # A quote never closed hides nothing.
        self.assertEqual('To Assigned:\rAnn <ann@example.org>\rInvalid addresses:\r"Doe',
                         host.call("SMTP-ToAssign", '"Doe, Ann <ann@example.org>'))
        # And the items it refuses; a name with other letters is fine, an address is not.
        host.call("SMTP-ToAssign", "bob@example.org")
        mac = lambda text: text.encode("mac_roman").decode("latin-1")
        for item in ("Jo Smith", "jo@localhost", '"user@other.example"@example.com', "<jo smith@example.com>",
                     "Jo <>"):
            with self.subTest(item):
                self.assertEqual("ERROR: ToAppend: No valid addresses found:\r" + item,
                                 host.call("SMTP-ToAppend", item))
        # Two addresses in one item, with the reason the section writes.
        reason = re.search(r"`jo@example.com ann@example.org( \(not sent: [^`]*\))`", " ".join(docs.split())).group(1)
        for item in ("jo@example.com ann@example.org", "<jo@example.com> ann@example.org",
                     "Jo <jo@example.com> Ann <ann@example.net>", "Jo <x> jo@example.com"):
            with self.subTest(item):
                self.assertEqual("ERROR: ToAppend: No valid addresses found:\r" + item + reason,
                                 host.call("SMTP-ToAppend", item))
        # A TAB separates words, mailto: is no part of the address.
        for item, kept in (("Jo Smith\tjo@example.com", "Jo Smith <jo@example.com>"),
                           ("Jo Smith <mailto:jo@example.com>", "Jo Smith <jo@example.com>")):
            with self.subTest(item):
                self.assertEqual("To Assigned:\r" + kept, host.call("SMTP-ToAssign", item))
        self.assertEqual(mac("ERROR: ToAppend: No valid addresses found:\rjörg@example.de (not sent: an address "
                             "with letters outside ASCII needs SMTPUTF8, which Quorix does not speak)"),
                         host.call("SMTP-ToAppend", mac("jörg@example.de")))
        self.assertEqual(mac("To Appended:\rJörg <joerg@example.de>"), host.call("SMTP-ToAppend", mac("Jörg <joerg@example.de>")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--fmhost", "--work"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
