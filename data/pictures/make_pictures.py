#!/usr/bin/env python3
"""Writes the two start-up pictures of the station, PG1.PCX and PG2.PCX.

PG1: an archive shelf of coloured document boxes under a title band.
PG2: a stack of bound files with a magnifier, the search of the archive.
Both are 8-bit run-length PCX, 160x100 pixels, a few kilobytes each.
Run from anywhere: python3 make_pictures.py [OUTPUT_DIR]
"""
import os
import struct
import sys

W, H = 160, 100
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
    (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


def encode(pixels):
    header = struct.pack('<BBBBHHHHHH', 0x0A, 5, 1, 8, 0, 0, W - 1, H - 1, 72, 72)
    header += bytes(48) + b'\x00' + b'\x01' + struct.pack('<HH', W, 1)
    header += bytes(128 - len(header))
    data = bytearray()
    for y in range(H):
        row = pixels[y * W:(y + 1) * W]
        x = 0
        while x < W:
            v = row[x]
            n = 1
            while x + n < W and row[x + n] == v and n < 63:
                n += 1
            if n > 1 or v >= 0xC0:
                data += bytes((0xC0 | n, v))
            else:
                data.append(v)
            x += n
    pal = bytearray(768)
    for i, (r, g, b) in enumerate(PALETTE):
        pal[i * 3:i * 3 + 3] = bytes((r, g, b))
    return header + bytes(data) + b'\x0C' + bytes(pal)


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            p[y * W + x] = c


def shelf():
    p = [1] * (W * H)
    rect(p, 0, 0, W, 18, 14)            # title band
    for i, x in enumerate(range(12, W - 12, 16)):
        rect(p, x + 2, 4, x + 12, 14, 4)  # title blocks
    for shelf_y in (40, 70, 98):
        rect(p, 6, shelf_y - 2, W - 6, shelf_y, 6)
        for i, x in enumerate(range(10, W - 14, 12)):
            colour = (2, 3, 4, 5, 12, 13, 10, 11)[(i + shelf_y) % 8]
            rect(p, x, shelf_y - 22, x + 10, shelf_y - 2, colour)
            rect(p, x + 3, shelf_y - 16, x + 7, shelf_y - 12, 15)
    return p


def search():
    p = [0] * (W * H)
    rect(p, 0, 0, W, H, 3)
    for i in range(6):
        rect(p, 20 + i * 3, 80 - i * 10, 100 + i * 3, 88 - i * 10, (7, 15)[i % 2])
        rect(p, 20 + i * 3, 86 - i * 10, 100 + i * 3, 88 - i * 10, 8)
    cx, cy, r = 115, 40, 22
    for y in range(H):
        for x in range(W):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if (r - 4) ** 2 <= d <= r * r:
                p[y * W + x] = 14
            elif d < (r - 4) ** 2:
                p[y * W + x] = 11
    for t in range(26):
        rect(p, 130 + t, 56 + t, 136 + t, 62 + t, 6)
    return p


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, picture in (('PG1.PCX', shelf()), ('PG2.PCX', search())):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(encode(picture))


if __name__ == '__main__':
    main()
