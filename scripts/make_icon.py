#!/usr/bin/env python3
"""Draws the window icon (a foam block with a glowing wire cutting a letter K) and writes
resources/ikona.ico with PNG images at 16, 32, 48 and 256 pixels. Standard library only."""
import math
import struct
import sys
import zlib


def draw(n):
    px = [[(0, 0, 0, 0)] * n for _ in range(n)]
    s = n / 64.0

    def seg_dist(x, y, a, b):
        (x0, y0), (x1, y1) = a, b
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy)

    k = [((20, 12), (20, 52)), ((20, 34), (44, 12)), ((27, 28), (46, 52))]
    for j in range(n):
        for i in range(n):
            x, y = (i + 0.5) / s, (j + 0.5) / s
            # rounded dark tile
            r = 10
            cx, cy = min(max(x, r), 64 - r), min(max(y, r), 64 - r)
            if math.hypot(x - cx, y - cy) > r:
                continue
            col = (37, 37, 40)
            # foam block
            if 8 <= x <= 56 and 8 <= y <= 56:
                col = (236, 240, 246)
            d = min(seg_dist(x, y, a, b) for a, b in k)
            w = 3.2
            if d < w + 2.5:
                glow = max(0.0, 1 - (d - w) / 2.5) if d > w else 1.0
                hot = (255, 120, 20) if d <= w else (255, 190, 120)
                col = tuple(int(c * (1 - glow) + h * glow) for c, h in zip(col, hot))
            px[j][i] = col + (255,)
    return px


def png(px):
    n = len(px)
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in px)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(draw(n)) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "resources/ikona.ico"
    with open(path, "wb") as f:
        f.write(ico([16, 32, 48, 256]))
