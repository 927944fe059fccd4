#!/usr/bin/env python3
"""Draws the program's mark and writes trevando.ico (seven sizes, PNG-compressed entries).

The icon is committed; run this script again only to change the mark:
    python3 src/host/win/make_icon.py src/host/win/trevando.ico
Uses the standard library alone.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
BLUE = (0x07, 0x57, 0xB8)
ORANGE = (0xFF, 0xB3, 0x6F)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis and pixel


def rounded_box(x, y, lo, hi, radius):
    cx = max(lo + radius - x, 0.0, x - (hi - radius))
    cy = max(lo + radius - y, 0.0, y - (hi - radius))
    return math.hypot(cx, cy) <= radius


def capsule(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


def colour_at(x, y):
    """The mark in unit coordinates: a white T on a blue tile, its stem ending at an orange stop."""
    if not rounded_box(x, y, 0.04, 0.96, 0.22):
        return None
    if math.hypot(x - 0.5, y - 0.745) <= 0.09:
        return ORANGE
    if capsule(x, y, 0.28, 0.31, 0.72, 0.31, 0.065) or capsule(x, y, 0.5, 0.31, 0.5, 0.56, 0.065):
        return WHITE
    return BLUE


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SAMPLES * SAMPLES
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, payload = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(payload))
        payload += data
    return directory + entries + payload


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "trevando.ico"
    with open(target, "wb") as out:
        out.write(ico([(s, render(s)) for s in SIZES]))
