#!/usr/bin/env python3
"""Draws the two pictures of the VR teleport arc into content/textures (deterministic output).

The arc ribbon maps its width onto u (0 at one edge, 1 at the other) and keeps v at 0, so each
picture is a band across u: bright in the middle, fading out toward both edges. Green for a
target the player can stand on, red for one it cannot.
Run from anywhere: python3 scripts/make_teleport_textures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bubble_textures import SIZE, write_png  # noqa: E402


def band(color):
    rows = []
    for _ in range(SIZE):
        row = bytearray([0])  # no filter
        for x in range(SIZE):
            u = (x + 0.5) / SIZE
            edge = min(u, 1 - u) * 2  # 0 at the edges, 1 in the middle
            alpha = math.sin(min(1.0, edge * 1.6) * math.pi / 2)
            light = 0.75 + 0.25 * edge
            row += bytes([round(c * light) for c in color] + [round(255 * alpha * 0.85)])
        rows.append(bytes(row))
    return b"".join(rows)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "textures")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "teleport_valid.png"), band((90, 235, 140)))
    write_png(os.path.join(out, "teleport_invalid.png"), band((240, 80, 70)))


if __name__ == "__main__":
    main()
