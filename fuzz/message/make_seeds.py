#!/usr/bin/env python3
"""Writes the named seeds of the message target from readable definitions.

The target reads its input with libFuzzer's FuzzedDataProvider: numbers from
the end of the input, texts from the front (a backslash followed by another
byte ends a text; two backslashes stand for one). This script lays a message
out that way. Run: fuzz/message/make_seeds.py DIR NAME... (no NAME: all).
"""
import sys

def number(value, low, high):
    """Bytes (in consumption order) that make ConsumeIntegralInRange give value."""
    span, offset, out = high - low, 0, []
    v = value - low
    while offset < 64 and (span >> offset) > 0:
        offset += 8
        out.append(None)
    # The provider builds result = (result << 8) | byte, first byte consumed highest.
    for i in range(len(out)):
        out[i] = (v >> (8 * (len(out) - 1 - i))) & 0xFF
    return out

def text(s):
    if isinstance(s, str):
        s = s.encode('latin-1')
    return s.replace(b'\\', b'\\\\') + b'\\x'

def seed(charconv=0, qp=True, linebreak=80, priority=3, files=0, filelists=0, subject='Hi',
         sender='Ann <ann@example.org>', to='bob@example.org', cc='', bcc='', headers=(),
         theader='', tbody='', tfooter='', hheader='', hbody='', hfooter=''):
    back, front = [], b''
    back += number(charconv, 0, 3)
    back += number(1 if qp else 0, 0, 255)
    if linebreak < 80:
        back += number(0, 0, 7); back += number(linebreak, 0, 79)
    elif linebreak > 256:
        back += number(1, 0, 7); back += number(linebreak, 257, 1200)
    else:
        back += number(2, 0, 7); back += number(linebreak, 80, 256)
    back += number(priority, -1, 6)
    back += number(files, 0, 255)
    back += number(filelists, 0, 255)
    for t in (subject, sender, to, cc, bcc):
        front += text(t)
    back += number(len(headers), 0, 3)
    names = ["X-Mailer", "Mime-Version", "Content-Type", "Content-Transfer-Encoding", "Reply-To", "X-Note"]
    for name, value in headers:
        if name in names:
            back += number(names.index(name), 0, 6)
        else:
            back += number(6, 0, 6)
            front += text(name)
        front += text(value)
    for t in (theader, tbody, tfooter, hheader, hbody, hfooter):
        front += text(t)
    return front + bytes(reversed(back))

JA = '\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd'  # 日本語の文章 in Shift_JIS
SEEDS = {
    # Inputs today's code passes.
    'plain_text': dict(qp=False, tbody='Hello\rworld, a line with several words in it.'),
    'qp_latin1': dict(tbody='caf\xe9 cr\xe8me br\xfbl\xe9e = dessert'),
    'alternative': dict(tbody='Plain text', hbody='<p>HTML text</p>'),
    'mixed_related': dict(tbody='See the pictures.', hbody='<img src="cid:part1">', files=0x0F, filelists=0xFF),
    'attachments_only': dict(files=0x06, filelists=0x05),
    'dots': dict(qp=False, tbody='.\r..\r.hidden\r. starts with a dot'),
    'long_flowed': dict(qp=False, tbody=' '.join(['word'] * 300)),
    'sections': dict(theader='Dear reader,', tbody='body', tfooter='-- \rsignature', priority=1),
    'extra_headers': dict(headers=(('X-Note', 'note'), ('X-Mailer', 'Mailer 1'), ('Mime-Version', '1.0'))),
    'custom_type': dict(headers=(('Content-Type', 'text/plain; charset="ISO-8859-1"'),), tbody='typed'),
    'jis_ascii': dict(charconv=2, tbody='ASCII only in a Japanese setting', subject='Hello'),
    'recipients': dict(to='a@example.org\r"Bee, B" <b@example.org>', cc='c@example.org', bcc='d@example.org'),
    'bcc_only': dict(to='', bcc='hidden@example.org'),
    'html_long_qp': dict(hbody='<p>' + 'x' * 400 + '=</p>', linebreak=120),
    # Inputs that break a property today (known_failures/).
    'long_word_qp': dict(tbody='http://example.org/' + 'a' * 2000),
    'long_word_7bit': dict(qp=False, tbody='token ' + 'b' * 1200),
    'long_subject': dict(subject='s' * 1200),
    'eightbit_7bit': dict(qp=False, tbody='na\xefve'),
    'cp1250_label': dict(charconv=1, tbody='\x8akoda \x9e\xe1k', subject='\x8akoda'),
    'cp1252_label': dict(tbody='price \x80 5 \x93quoted\x94'),
    'cp1252_across_lines': dict(tbody='5 \x80\rcaf\xe9'),
    'jis_paragraph': dict(charconv=2, tbody=JA * 20),
    'jis_halfwidth': dict(charconv=2, tbody='\xb6\xde\xc5', subject='\xb6\xc5'),
    'header_dot': dict(headers=(('.X-Dot', 'value'),)),
    'flowed_space': dict(qp=False, tbody='  indented line'),
    'eightbit_address': dict(sender='J\xfcrgen <j\xfcrgen@example.org>'),
}

def main():
    out = sys.argv[1]
    names = sys.argv[2:] or list(SEEDS)
    for name in names:
        with open(f'{out}/{name}', 'wb') as f:
            f.write(seed(**SEEDS[name]))

if __name__ == '__main__':
    main()
