#!/usr/bin/env python3
"""Draws the installer's logo (an envelope and the product's name) into an
8-bit BMP file: make_logo.py OUT.bmp"""
import struct
import sys

WIDTH, HEIGHT = 380, 86
WHITE, INK, PAPER, FLAP, GREY, ACCENT = range(6)
PALETTE = [(255, 255, 255), (24, 54, 120), (214, 228, 250), (120, 160, 220), (110, 110, 110), (200, 40, 40)]

GLYPHS = {  # 5 x 7, one string per row
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    " ": ["00000"] * 7,
}

pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]


def put(x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        pixels[y][x] = colour


def rect(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def line(x0, y0, x1, y1, colour, thick=2):
    steps = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i // steps
        y = y0 + (y1 - y0) * i // steps
        rect(x, y, x + thick, y + thick, colour)


def text(x, y, s, scale, gap, colour):
    for ch in s:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour)
        x += 5 * scale + gap


# The envelope: paper, border, and the flap's two diagonals.
ex, ey, ew, eh = 14, 14, 92, 58
rect(ex, ey, ex + ew, ey + eh, PAPER)
for t in range(3):
    line(ex, ey + t, ex + ew - 1, ey + t, INK, 1)
    line(ex, ey + eh - 1 - t, ex + ew - 1, ey + eh - 1 - t, INK, 1)
    line(ex + t, ey, ex + t, ey + eh - 1, INK, 1)
    line(ex + ew - 1 - t, ey, ex + ew - 1 - t, ey + eh - 1, INK, 1)
line(ex + 2, ey + 2, ex + ew // 2, ey + eh * 3 // 5, FLAP, 3)
line(ex + ew // 2, ey + eh * 3 // 5, ex + ew - 4, ey + 2, FLAP, 3)

text(128, 10, "QUORIX", 6, 7, INK)
rect(128, 58, 128 + 6 * 37 - 7, 61, ACCENT)
text(128, 66, "INSTALLER", 2, 3, GREY)

# BMP, bottom-up rows padded to four bytes.
stride = (WIDTH + 3) & ~3
image = b"".join(bytes(pixels[y]) + b"\0" * (stride - WIDTH) for y in reversed(range(HEIGHT)))
palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
offset = 14 + 40 + len(palette)
header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(image), 2835, 2835, len(PALETTE), 0)
with open(sys.argv[1], "wb") as f:
    f.write(header + info + palette + image)
