#!/usr/bin/env python3
"""Draws the gesture and command icons and the grab indicator into content/textures/gestures.

Each icon is a white round badge with a dark rim and a dark symbol: a beckoning arrow (follow),
an open palm with and without a gift (present start and end), a waving hand (hello), a gear
(fixture command) and an hourglass (wait). The indicator is a plain ring. Deterministic output.
Run from anywhere: python3 scripts/make_gesture_textures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bubble_textures import SIZE, capsule, disc, triangle, write_png  # noqa: E402

SAMPLES = 3
INK = (40, 34, 48)
PAPER = (255, 255, 255)
RIM = 0.04


def badge(px, py):
    return disc(px, py, 0.5, 0.5, 0.46)


def arrow(px, py):
    """Toward the viewer and down: a bent shaft with a head."""
    shaft = min(capsule(px, py, 0.68, 0.72, 0.68, 0.45, 0.05), capsule(px, py, 0.68, 0.45, 0.42, 0.45, 0.05))
    head = triangle(px, py, ((0.44, 0.6), (0.44, 0.3), (0.26, 0.45)))
    return min(shaft, head)


def palm(px, py):
    cup = max(abs(math.hypot(px - 0.5, py - 0.5) - 0.22) - 0.05, py - 0.5)
    return cup


def gift(px, py):
    return min(palm(px, py), disc(px, py, 0.5, 0.58, 0.1))


def hand(px, py):
    fingers = min(capsule(px, py, x, 0.48, x + 0.03 * (x - 0.5) * 4, 0.74, 0.035) for x in (0.38, 0.46, 0.54, 0.62))
    thumb = capsule(px, py, 0.36, 0.42, 0.26, 0.52, 0.035)
    return min(disc(px, py, 0.5, 0.4, 0.13), fingers, thumb)


def gear(px, py):
    r = math.hypot(px - 0.5, py - 0.5)
    a = math.atan2(py - 0.5, px - 0.5)
    teeth = 0.25 + (0.06 if math.cos(8 * a) > 0.3 else 0.0)
    return max(r - teeth, 0.09 - r)


def hourglass(px, py):
    top = triangle(px, py, ((0.32, 0.74), (0.68, 0.74), (0.5, 0.5)))
    bottom = triangle(px, py, ((0.32, 0.26), (0.68, 0.26), (0.5, 0.5)))
    return min(top, bottom, capsule(px, py, 0.3, 0.76, 0.7, 0.76, 0.025), capsule(px, py, 0.3, 0.24, 0.7, 0.24, 0.025))


def ring(px, py):
    return abs(math.hypot(px - 0.5, py - 0.5) - 0.38) - 0.07


def render(shape, symbol):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            paper = ink = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = (x + (sx + 0.5) / SAMPLES) / SIZE
                    py = 1.0 - (y + (sy + 0.5) / SAMPLES) / SIZE
                    b = shape(px, py)
                    if b < 0:
                        paper += 1
                        if b > -RIM or (symbol and symbol(px, py) < 0):
                            ink += 1
            n = SAMPLES * SAMPLES
            k = ink / paper if paper else 0.0
            rgb = [round(p + (i - p) * k) for p, i in zip(PAPER, INK)]
            row += bytes(rgb + [round(paper / n * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "textures", "gestures")
    os.makedirs(out, exist_ok=True)
    icons = (("follow", arrow), ("present_start", gift), ("present_end", palm), ("hello", hand),
             ("mechanism", gear), ("wait", hourglass))
    for name, symbol in icons:
        write_png(os.path.join(out, name + ".png"), render(badge, symbol))
    write_png(os.path.join(out, "pickup.png"), render(ring, None))


if __name__ == "__main__":
    main()
