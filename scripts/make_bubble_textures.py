#!/usr/bin/env python3
"""Draws the speech-bubble symbol pictures into content/textures (deterministic output).

A white round bubble with a small tail and a dark rim, holding "!", "?" or three dots.
Run from anywhere: python3 scripts/make_bubble_textures.py
"""
import math
import os
import struct
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges
INK = (40, 34, 48)
PAPER = (255, 255, 255)
RIM = 0.035


def capsule(px, py, ax, ay, bx, by, r):
    """Signed distance to a segment of radius r."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / max(dx * dx + dy * dy, 1e-12)
    t = min(1.0, max(0.0, t))
    return math.hypot(px - ax - dx * t, py - ay - dy * t) - r


def disc(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def triangle(px, py, pts):
    """Signed distance to a triangle (negative inside)."""
    d = min(capsule(px, py, *pts[i], *pts[(i + 1) % 3], 0.0) for i in range(3))
    signs = []
    for i in range(3):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 3]
        signs.append((bx - ax) * (py - ay) - (by - ay) * (px - ax) >= 0)
    return -d if all(signs) or not any(signs) else d


def bubble(px, py):
    body = disc(px, py, 0.5, 0.56, 0.4)
    # The tail: a wedge toward the lower left.
    tail = triangle(px, py, ((0.26, 0.34), (0.46, 0.2), (0.12, 0.05)))
    return min(body, tail)


def exclamation(px, py):
    return min(capsule(px, py, 0.5, 0.5, 0.5, 0.76, 0.055), disc(px, py, 0.5, 0.34, 0.06))


def question(px, py):
    # An open ring (the hook), a short stem and the dot.
    cx, cy, r = 0.5, 0.66, 0.11
    angle = math.degrees(math.atan2(py - cy, px - cx))
    if -90 <= angle <= 160:
        hook = abs(math.hypot(px - cx, py - cy) - r) - 0.045
    else:
        hook = 1.0
    ends = min(disc(px, py, cx + r * math.cos(math.radians(160)), cy + r * math.sin(math.radians(160)), 0.045),
               disc(px, py, cx, cy - r, 0.045))
    stem = capsule(px, py, 0.5, cy - r, 0.5, 0.47, 0.045)
    return min(hook, ends, stem, disc(px, py, 0.5, 0.34, 0.055))


def dots(px, py):
    return min(disc(px, py, x, 0.56, 0.065) for x in (0.3, 0.5, 0.7))


def render(symbol):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            paper = ink = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = (x + (sx + 0.5) / SAMPLES) / SIZE
                    py = 1.0 - (y + (sy + 0.5) / SAMPLES) / SIZE  # picture rows run top down
                    b = bubble(px, py)
                    if b < 0:
                        paper += 1
                        if b > -RIM or symbol(px, py) < 0:
                            ink += 1
            n = SAMPLES * SAMPLES
            a = paper / n
            k = ink / paper if paper else 0.0
            rgb = [round(p + (i - p) * k) for p, i in zip(PAPER, INK)]
            row += bytes(rgb + [round(a * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "textures")
    os.makedirs(out, exist_ok=True)
    for name, symbol in (("bubble_exclamation", exclamation), ("bubble_question", question), ("bubble_full", dots)):
        write_png(os.path.join(out, name + ".png"), render(symbol))


if __name__ == "__main__":
    main()
