#!/usr/bin/python3
"""Runs one script example of docs/functions.md through fmhost.exe against
the test SMTP server, and checks the answers and the delivered messages.

    examples_test.py --wine-run W --fmhost F --docs FUNCTIONS_MD --work DIR --example TITLE

(beside the server: tests/smtpd/with_server.py -- examples_test.py ...).
The example's own text is run (fmscript.py): each External(...) becomes a
call, each If tests the real answer. What an example takes from outside is
given here: the records and fields it reads, the settings that point it at
the test server, and the calls that make a message where the example sends
one that it did not build. A step that needs a person (a dialog) is not
run, and the test says so. Every answer and every message is then compared
with what the example says it does, written out in full below.
"""

import argparse
import datetime
import pathlib
import re
import sys
import traceback

import fmhost_session as fm
import fmscript

CUSTOMER = {"Name": "Jo Smith", "Email": "jo@example.com"}
ORDER = {"Number": "1042"}
SENT = "Email Sent Successfully."


class Run:
    """One example's run: the host, the server and what went wrong."""

    def __init__(self, args):
        self.args = args
        self.wine = fm.Wine(args.wine_run, args.work)
        self.server = fm.Server()
        self.docs = fmscript.examples(pathlib.Path(args.docs).read_text(encoding="utf-8"))
        self.failures = []
        self.not_run = {}  # (function, parameter) -> the answer taken instead
        self.hooks = {}  # (function, n) -> called before the n-th call of function
        self.counts = {}
        self.host = None

    def start(self):
        self.host, answer = fm.start(self.wine, self.args.fmhost, self.server)
        self.expect("initialise", answer, "4")

    def finish(self):
        errors = self.host.close() if self.host else ""
        if errors.strip():
            print(errors)  # a crash report fails the test through CTest
        self.wine.settings(None)

    def expect(self, what, actual, expected):
        if actual != expected:
            self.failures.append("%s:\n    got      %r\n    expected %r" % (what, actual, expected))

    def external(self, function, parameter):
        n = self.counts[function] = self.counts.get(function, 0) + 1
        if (function, n) in self.hooks:
            self.hooks[(function, n)]()
        if (function, parameter) in self.not_run:
            answer = self.not_run[(function, parameter)]
            print("not run here: External(%r, %r), a dialog that needs a person; taken as %r"
                  % (function, parameter, answer))
            self.host.calls.append((function, parameter, answer))
            return answer
        answer = self.host.call(function, parameter)
        print("%s %r -> %r" % (function, parameter, answer))
        return answer

    def script(self, title, **kw):
        if title not in self.docs:
            raise fmscript.ScriptError("docs/functions.md has no example %r" % title)
        first, lines = self.docs[title]
        return fmscript.Script(lines, self.external, first_line=first, **kw)

    def given(self, function, parameter):
        """A call of the test's own, before the example runs."""
        self.host.call(function, parameter)

    def answers(self, since, expected):
        """The answers of the calls from number `since` on, each with its function."""
        got = [(f, a) for f, _, a in self.host.calls[since:]]
        k = 0
        while k < min(len(got), len(expected)) and got[k] == expected[k]:
            k += 1
        if got != expected:
            self.failures.append("the answers differ from call %d on:\n    got      %s\n    expected %s"
                                 % (k + 1, got[k:], expected[k:]))

    def message(self, what, message, headers=None, text=None, html=None, parts=None):
        """A delivered message as Python's email reads it: no defects, its
        address headers as (name, address) pairs, its text and HTML as a
        reader shows them, its leaf parts as (type, file name, bytes)."""
        self.expect(what + ": defects", fm.defects(message), 0)
        for name, value in (headers or {}).items():
            if isinstance(value, list):
                field = message[name]
                got = [(a.display_name, a.addr_spec) for a in field.addresses] if field is not None else None
            else:
                got = str(message[name]) if message[name] is not None else None
            self.expect("%s: %s" % (what, name), got, value)
        if text is not None:
            self.expect(what + ": text", fm.text_of(message, "plain"), text)
        if html is not None:
            self.expect(what + ": HTML", fm.text_of(message, "html"), html)
        if parts is not None:
            got = [(p.get_content_type(), p.get_filename(), p.get_payload(decode=True))
                   for p in message.walk() if not p.is_multipart()]
            self.expect(what + ": parts", [g[:2] for g in got], [p[:2] for p in parts])
            for g, p in zip(got, parts):
                if p[2] is not None:
                    self.expect("%s: bytes of %s" % (what, p[1] or p[0]), g[2], p[2])


def records(*rows):
    return [dict(r) for r in rows]


# ---------------------------------------------------------------- examples

def compose_answers():
    return [
        ("SMTP-ClearAll", "All Cleared."),
        ("SMTP-FromAssign", "From Assigned to Sales <sales@example.com>"),
        ("SMTP-ToAssign", "To Assigned:\rJo Smith <jo@example.com>"),
        ("SMTP-SubjectAssign", "Subject set to Your order 1042"),
        ("SMTP-BodyAssign", "Body Assigned:\rDear Jo Smith,\r\ryour order has shipped."),
        ("SMTP-HTMLBodyAssign", "HTML Body Assigned:\r<p>Dear Jo Smith,</p><p>your order has <b>shipped</b>.</p>"),
        ("SMTP-Send", SENT),
    ]


def check_order_message(run, session):
    run.expect("envelope (number, sender, recipients)", [m.split(" ")[:3] for m in session.of("M")],
               [["1", "sales@example.com", "jo@example.com"]])
    for m in session.messages[:1]:
        run.message("the order message", m,
                    headers={"From": [("Sales", "sales@example.com")], "To": [("Jo Smith", "jo@example.com")],
                             "Subject": "Your order 1042"},
                    text="Dear Jo Smith,\n\nyour order has shipped.",
                    html="<p>Dear Jo Smith,</p><p>your order has <b>shipped</b>.</p>")


def compose_and_send(run):
    run.server.configure("compose")
    run.start()
    script = run.script("compose and send", tables={"Customers": records(CUSTOMER), "Orders": records(ORDER)})
    script.run()
    run.expect("messages shown", script.shown, [])
    run.answers(0, compose_answers())
    check_order_message(run, run.server.wait("compose"))


def debug_mode(run):
    log = "Quorix Debug Log.txt"
    run.wine.temp_file(log, remove=True)
    run.server.configure("debug")
    run.start()
    tables = {"Customers": records(CUSTOMER), "Orders": records(ORDER)}
    # The script the example performs: the compose-and-send example.
    invoice = run.script("compose and send")
    script = run.script("debug mode", tables=tables, scripts={"Send Invoice": invoice})
    script.run()
    run.expect("messages shown", script.shown, [])
    run.answers(0, [("SMTP-Version", "Debug mode is now set to FILE.")] + compose_answers()
                + [("SMTP-Version", "Debug mode is now OFF.")])
    check_order_message(run, run.server.wait("debug"))
    run.host.close()
    lines = [line for line in run.wine.temp_file(log).split("\r\n") if line]
    run.wine.temp_file(log, remove=True)
    timed = [line[9:] for line in lines if re.match(r"^\d\d:\d\d:\d\d ", line)]
    run.expect("log lines that start with the time", len(timed), len(lines))
    for trace in ("Starting DoSend Function", "About to send Rcpt",
                  "Ending DoSend Function; Result: Email Sent Successfully.",
                  "Ending DoToAssign Function; Result: To Assigned:"):
        run.expect("the log has %r" % trace, trace in timed, True)


def status_window(run):
    run.server.configure("status")
    run.start()
    # The message the example sends; its sender comes from the settings.
    run.given("SMTP-ToAssign", "jo@example.com")
    run.given("SMTP-BodyAssign", "Your order has shipped.")
    since = len(run.host.calls)
    script = run.script("status window", fields={"gResult": "", "gStatus": ""})
    script.run()
    run.expect("messages shown", script.shown, [])
    run.answers(since, [("SMTP-ShowStatus", "Status Shown; New Coords=(20,20)"), ("SMTP-Send", SENT),
                        ("SMTP-HideStatus", "Status Hidden; Old Coords=(20,20)")])
    session = run.server.wait("status")
    run.expect("messages", len(session.messages), 1)
    for m in session.messages[:1]:
        run.message("the message", m, headers={"From": [("Quorix", "quorix@example.com")],
                                               "To": [("", "jo@example.com")]},
                    text="Your order has shipped.")


def settings_for_one_message(run):
    run.server.configure("settings", auth={"user": "sales", "password": "s3cret"})
    run.start()
    # A dialog for the user: it waits for a person to close it.
    run.not_run[("SMTP-Version", "CONFIGURE")] = ""
    script = run.script("settings for one message, and the dialog", fields={"gResult": "", "gPassword": "s3cret"},
                        tables={"Orders": records(ORDER)})
    script.run()
    run.answers(0, [
        ("SMTP-HostAssign", "Host set to mail.example.com"),
        ("SMTP-PortAssign", "Port set to 587"),
        ("SMTP-AuthTypeAssign", "Authentication Type set to CRAM-MD5."),
        ("SMTP-UsernameAssign", "Username set to sales"),
        ("SMTP-PasswordAssign", "Password set to [CENSORED]"),
        ("SMTP-PriorityAssign", "Priority set to: High"),
        ("SMTP-EmailHeaderAppend", "Email Headers Added:\rReply-To=orders@example.com\rX-Order=1042"),
        ("SMTP-AssignAll", "All Assigned:\rHost: mail.example.com\rPort: 587\rAuthType: CRAM-MD5\r"
                           "Username: sales\rPassword: [CENSORED]"),
        ("SMTP-Version", ""),
    ])
    # mail.example.com cannot be reached from here: the test server stands
    # in for it, and a message goes out with the values the example set.
    run.given("SMTP-HostAssign", "127.0.0.1")
    run.given("SMTP-PortAssign", run.server.port)
    run.given("SMTP-ToAssign", "jo@example.com")
    run.given("SMTP-BodyAssign", "Your order 1042.")
    run.expect("the send", run.host.call("SMTP-Send", ""), SENT)
    session = run.server.wait("settings")
    run.expect("login", [a.split("\t")[0] for a in session.of("A")], ["CRAM-MD5 ok sales"])
    run.expect("messages", len(session.messages), 1)
    for m in session.messages[:1]:
        run.message("the message", m, headers={"Reply-To": [("", "orders@example.com")], "X-Order": "1042",
                                               "X-Priority": "2 (High)"},
                    text="Your order 1042.")


def attachments_and_inline_images(run):
    data = run.wine.work / "Orders"
    (data / "Invoices").mkdir(parents=True, exist_ok=True)
    (data / "Orders.fp5").write_bytes(b"a database")
    invoice = b"%PDF-1.4 the invoice\r\n" + bytes(range(256))
    logo = b"GIF89a" + bytes(range(200))
    (data / "Invoices" / "1042.pdf").write_bytes(invoice)
    (data / "logo.gif").write_bytes(logo)
    folder = fm.win_path(data) + "\\"
    run.server.configure("attachments")
    run.start()
    run.host.database("Orders.fp5", folder + "Orders.fp5")
    run.given("SMTP-ToAssign", "jo@example.com")
    since = len(run.host.calls)
    # A file dialog for the user: taken as cancelled.
    run.not_run[("SMTP-DlgAttachAppend", folder)] = ""
    script = run.script("attachments and inline images", fields={"gResult": "", "gFolder": ""},
                        tables={"Orders": records(ORDER)}, status={"CurrentFileName": "Orders.fp5"})
    script.run()
    run.expect("messages shown", script.shown, [])
    html = '<p><img src="cid:part1"></p><p>Your invoice is attached.</p>'
    run.answers(since, [
        ("SMTP-PathToDBAcquire", folder + "Orders.fp5"),
        ("SMTP-AttachAssign", "Attachments set to:\r" + folder + "Invoices\\1042.pdf"),
        ("SMTP-HTMLImageAssign", "HTML Images set to:\r" + folder + "logo.gif"),
        ("SMTP-HTMLBodyAssign", "HTML Body Assigned:\r" + html),
        ("SMTP-BodyAssign", "Body Assigned:\rYour invoice is attached."),
        ("SMTP-DlgAttachAppend", ""),
        ("SMTP-Send", SENT),
    ])
    session = run.server.wait("attachments")
    run.expect("messages", len(session.messages), 1)
    for m in session.messages[:1]:
        image = next((p for p in m.walk() if p.get_content_type() == "image/gif"), None)
        cid = str(image["Content-ID"]).strip("<>") if image is not None else "?"
        run.expect("the image's Content-ID", cid.startswith("part1"), True)
        run.message("the message", m, text="Your invoice is attached.",
                    html=html.replace("cid:part1", "cid:" + cid),
                    parts=[("text/plain", None, None), ("text/html", None, None), ("image/gif", "logo.gif", logo),
                           ("application/octet-stream", "1042.pdf", invoice)])


def several_messages_over_one_connection(run):
    refused = "nobody@refused.example"
    run.server.configure("newsletter", idle_timeout=3, refused_recipients=[refused])

    def server_times_out():
        # Between two records the server closes the idle connection, as one
        # does while a long loop works; the next connection has no limit.
        run.server.wait("newsletter")
        run.server.configure("reopened", refused_recipients=[refused])

    run.hooks[("SMTP-Send", 2)] = server_times_out
    run.start()
    # The example sends the message the database built before it.
    run.given("SMTP-FromAssign", "News <news@example.com>")
    run.given("SMTP-BodyAssign", "This month's news.")
    since = len(run.host.calls)
    customers = records({"Email": "jo@example.com"}, {"Email": "ann@example.org"}, {"Email": refused},
                        {"Email": "carl@example.org"})
    script = run.script("several messages over one connection", fields={"gResult": ""},
                        tables={"Customers": customers}, current_table="Customers")
    script.run()
    run.expect("messages shown", script.shown, [])
    subject = "Newsletter %d" % datetime.date.today().month
    refusal = "ERROR: Send: 550 5.1.1 <%s>: Recipient address rejected" % refused
    closed = "ERROR: Send: Connection closed by the server"

    def record(address, *sends):
        return [("SMTP-ToAssign", "To Assigned:\r" + address),
                ("SMTP-SubjectAssign", "Subject set to " + subject)] + list(sends)

    run.answers(since, [("SMTP-Connect", "Connected to 127.0.0.1")]
                + record("jo@example.com", ("SMTP-Send", SENT))
                + record("ann@example.org", ("SMTP-Send", closed), ("SMTP-Connect", "Connected to 127.0.0.1"),
                         ("SMTP-Send", SENT))
                + record(refused, ("SMTP-Send", refusal), ("SMTP-Connect", "ERROR: Connect: Already connected."))
                + record("carl@example.org", ("SMTP-Send", SENT))
                + [("SMTP-Disconnect", "Disconnected from 127.0.0.1")])
    run.expect("SendResult of each record", [c.get("SendResult") for c in customers],
               [SENT, SENT, refusal, SENT])
    first, again = run.server.wait("newsletter"), run.server.wait("reopened")
    run.expect("the first connection", first.commands(), ["HELO", "MAIL", "RCPT", "DATA"])
    run.expect("the connection opened again", again.commands(),
               ["HELO", "MAIL", "RCPT", "DATA", "MAIL", "RCPT", "RSET", "MAIL", "RCPT", "DATA", "QUIT"])
    delivered = first.messages + again.messages
    run.expect("messages", len(delivered), 3)
    for m, to in zip(delivered, ["jo@example.com", "ann@example.org", "carl@example.org"]):
        run.message("the message to " + to, m,
                    headers={"From": [("News", "news@example.com")], "To": [("", to)], "Subject": subject},
                    text="This month's news.")


EXAMPLES = {
    "debug mode": debug_mode,
    "status window": status_window,
    "settings for one message, and the dialog": settings_for_one_message,
    "compose and send": compose_and_send,
    "attachments and inline images": attachments_and_inline_images,
    "several messages over one connection": several_messages_over_one_connection,
}


def main():
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--fmhost", "--docs", "--work", "--example"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    run = Run(args)
    try:
        if args.example not in EXAMPLES:
            run.failures.append("the example %r has no run in tests/docs/examples_test.py: add one" % args.example)
        else:
            EXAMPLES[args.example](run)
    except Exception:
        run.failures.append(traceback.format_exc())
    finally:
        run.finish()
    for f in run.failures:
        print("FAILED: " + f)
    if run.failures:
        print("the example %r does not do what docs/functions.md says" % args.example)
        return 1
    print("the example %r runs as docs/functions.md says" % args.example)
    return 0


if __name__ == "__main__":
    sys.exit(main())
