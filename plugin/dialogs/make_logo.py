#!/usr/bin/env python3
"""Draws the About page's logo (a letter with a stamp, and the product's
name) into an 8-bit BMP: make_logo.py OUT.bmp"""
import struct
import sys

WIDTH, HEIGHT = 280, 84
WHITE, NAVY, SKY, PAPER, RED, GREY = range(6)
PALETTE = [(255, 255, 255), (20, 40, 110), (90, 140, 210), (236, 242, 252), (190, 30, 40), (128, 128, 128)]

# 5 x 7 letters, one string per row.
LETTERS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}

img = [[WHITE] * WIDTH for _ in range(HEIGHT)]


def fill(x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(HEIGHT, y1)):
        for x in range(max(0, x0), min(WIDTH, x1)):
            img[y][x] = c


def stroke(x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n
        fill(x, y, x + 2, y + 2, c)


# The letter: paper, border, flap, and a stamp in its corner.
fill(10, 14, 94, 70, PAPER)
for x0, y0, x1, y1 in ((10, 14, 93, 14), (10, 69, 93, 69), (10, 14, 10, 69), (93, 14, 93, 69)):
    stroke(x0, y0, x1, y1, NAVY)
stroke(10, 14, 52, 44, SKY)
stroke(93, 14, 52, 44, SKY)
fill(74, 20, 88, 34, RED)
fill(77, 23, 85, 31, WHITE)

# The name, each letter cell drawn as a 5 x 5 block with a shadow.
x = 110
for ch in "QUORIX":
    for row, bits in enumerate(LETTERS[ch]):
        for col, bit in enumerate(bits):
            if bit == "1":
                px, py = x + col * 5, 22 + row * 5
                fill(px + 1, py + 1, px + 6, py + 6, GREY)
                fill(px, py, px + 5, py + 5, NAVY)
    x += 28
fill(110, 62, 272, 64, SKY)

# Bottom-up rows, each padded to four bytes.
stride = (WIDTH + 3) & ~3
pixels = b"".join(bytes(img[y]) + b"\0" * (stride - WIDTH) for y in reversed(range(HEIGHT)))
palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE) + b"\0" * 4 * (256 - len(PALETTE))
offset = 14 + 40 + len(palette)
header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
with open(sys.argv[1], "wb") as f:
    f.write(header + info + palette + pixels)
