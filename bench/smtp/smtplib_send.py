#!/usr/bin/python3
"""The peer of the many-messages case: sends one prebuilt message COUNT times
over one connection with smtplib (MAIL, RCPT, DATA each time), then QUIT.
    smtplib_send.py PORT MESSAGE COUNT
COUNT 0 only loads the module and exits: the start-up that is subtracted."""
import smtplib
import sys

port, path, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
if count > 0:
    with open(path, "rb") as f:
        message = f.read()
    client = smtplib.SMTP("127.0.0.1", port)
    for _ in range(count):
        client.sendmail("alice@x.test", ["bob@x.test"], message)
    client.quit()
