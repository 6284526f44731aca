#!/usr/bin/env python3
"""Draws the program icon (a foam block with a glowing wire cutting a letter K) and writes the
window icon resources/ikona.ico (PNG images at 16, 32, 48 and 256 pixels) and, for the desktop's
icon theme, resources/icons/kolvena-N.png at the usual hicolor sizes and resources/icons/kolvena.svg
(the same drawing as vectors). Standard library only."""
import os
import math
import struct
import sys
import zlib


# The letter's three strokes on the 64-unit tile, and the wire's half width and glow (units).
K_STROKES = [((20, 12), (20, 52)), ((20, 34), (44, 12)), ((27, 28), (46, 52))]
WIRE, GLOW = 3.2, 2.5
HICOLOR_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def draw(n):
    px = [[(0, 0, 0, 0)] * n for _ in range(n)]
    s = n / 64.0

    def seg_dist(x, y, a, b):
        (x0, y0), (x1, y1) = a, b
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy)

    k = K_STROKES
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
            w = WIRE
            if d < w + GLOW:
                glow = max(0.0, 1 - (d - w) / GLOW) if d > w else 1.0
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


def svg():
    """The same drawing as draw(), as vectors: the glow is a wider, fading stroke under the wire."""
    lines = "".join(f'M{a[0]} {a[1]}L{b[0]} {b[1]}' for a, b in K_STROKES)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <defs>
    <clipPath id="tile"><rect width="64" height="64" rx="10" ry="10"/></clipPath>
  </defs>
  <g clip-path="url(#tile)">
    <rect width="64" height="64" fill="#252528"/>
    <rect x="8" y="8" width="48" height="48" fill="#ecf0f6"/>
    <path d="{lines}" fill="none" stroke="#ffbe78" stroke-opacity="0.55" stroke-width="{2 * (WIRE + GLOW)}"
          stroke-linecap="round" stroke-linejoin="round"/>
    <path d="{lines}" fill="none" stroke="#ff7814" stroke-width="{2 * WIRE}"
          stroke-linecap="round" stroke-linejoin="round"/>
  </g>
</svg>
"""


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else "resources"
    with open(os.path.join(root, "ikona.ico"), "wb") as f:
        f.write(ico([16, 32, 48, 256]))
    os.makedirs(os.path.join(root, "icons"), exist_ok=True)
    for n in HICOLOR_SIZES:
        with open(os.path.join(root, "icons", f"kolvena-{n}.png"), "wb") as f:
            f.write(png(draw(n)))
    with open(os.path.join(root, "icons", "kolvena.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
