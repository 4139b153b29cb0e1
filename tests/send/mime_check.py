#!/usr/bin/python3
"""Reads a received message back with Python's email package.

    mime_check.py MESSAGE OUTPUT

MESSAGE may be a Wine path (Z:\\...). OUTPUT gets one line each:
    defects N          defects of the message and all its parts
    maxline N          the longest line on the wire, without CR LF
    subject TEXT       the decoded subject
    headerdefects N    defects of the header fields
    address FIELD NAME MAILBOX
for every address of From, To, CC and Reply-To, NAME being the display name
and MAILBOX the address as the reader finds them,
    comment FIELD TEXT
for every comment in those fields, decoded,
    msgid DOMAIN N     the domain of the Message-ID and its defects
    mimeversion FIELD VERSION
the MIME-Version field's name as spelled and its version, and
    part TYPE CHARSET ENCODING NAME CONTENT RAW8BIT ID TYPENAME DISPNAME
for every leaf part, NAME being the file name, CONTENT the decoded text
(flowed text unstuffed and joined at its soft breaks, their blank taken off
under DelSp, one end-of-line left off) as UTF-8 and ID its Content-ID
without the angle brackets, TYPENAME the name parameter of the Content-Type
and DISPNAME the filename parameter of the Content-Disposition as the
header parser reads them (it decodes each RFC 2231 segment on its own,
where NAME joins their bytes first); TEXT, NAME, MAILBOX, CONTENT, ID,
TYPENAME and DISPNAME in hex ("-" when empty); RAW8BIT is 1 when the part's
transfer form holds bytes above 127.
"""

import email
import email.header
import email.policy
from email import _header_value_parser as parser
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


def comments(token):
    if isinstance(token, parser.Comment):
        return ["".join(str(t) for t in token)]
    found = []
    if isinstance(token, list):
        for t in token:
            found += comments(t)
    return found


def hexed(text):
    return text.encode("utf-8").hex() or "-"


def param(part, field, name):
    header = part[field]
    return str(header.params.get(name, "")) if header is not None else ""


def main():
    raw = open(unix(sys.argv[1]), "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    plain = email.message_from_bytes(raw, policy=email.policy.compat32)
    defects = sum(len(p.defects) for p in msg.walk())
    longest = max(len(line) for line in raw.split(b"\r\n"))
    lines = ["defects %d" % defects, "maxline %d" % longest,
             "subject %s" % hexed(str(msg["subject"] or "")),
             "headerdefects %d" % sum(len(value.defects) for value in msg.values())]
    for field in ("From", "To", "CC", "Reply-To"):
        if msg[field] is not None:
            for address in msg[field].addresses:
                lines.append("address %s %s %s" % (field, hexed(address.display_name),
                                                   hexed(address.addr_spec)))
            # The reader drops comments: find them in the field as sent and
            # decode their words.
            sent = plain[field].replace("\r\n", "").replace("\n", "")
            tokens, _ = parser.get_address_list(sent)
            for comment in comments(tokens):
                text = str(email.header.make_header(email.header.decode_header(comment)))
                lines.append("comment %s %s" % (field, hexed(text)))
    msgid = msg["Message-ID"]
    if msgid is not None:
        tokens = parser.parse_message_id(str(msgid))
        right = str(tokens).strip().strip("<>").rpartition("@")[2]
        lines.append("msgid %s %d" % (hexed(right), len(msgid.defects) + len(tokens.all_defects)))
    for name in msg.keys():
        if name.lower() == "mime-version":
            lines.append("mimeversion %s %s" % (name, hexed(str(msg[name].version or ""))))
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
            hexed(name or ""), content.hex() or "-",
            "1" if raw8bit else "0", hexed(str(part.get("content-id", "")).strip().strip("<>")),
            hexed(param(part, "content-type", "name")),
            hexed(param(part, "content-disposition", "filename"))]))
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
