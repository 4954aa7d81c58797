#!/usr/bin/env python3
"""Writes the placeholder card picture the phone build ships in content/Cards (1024 x 1536) and its
thumbnail in content/Cards/thumbs (128 x 192), until the card code makes real cards. Nothing reads
them yet; the preloader copies them into the data folder at the first start."""
import os
import struct
import zlib


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x / width, y / height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def card(u, v):
    # A sandy card with a darker frame and a sun in the upper half.
    if u < 0.04 or u > 0.96 or v < 0.03 or v > 0.97:
        return (110, 70, 40)
    if (u - 0.5) ** 2 + ((v - 0.35) * 1.5) ** 2 < 0.04:
        return (240, 190, 80)
    return (int(200 + 30 * v), int(170 + 20 * v), 130)


root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "Cards")
png(os.path.join(root, "placeholder.png"), 1024, 1536, card)
png(os.path.join(root, "thumbs", "placeholder.png"), 128, 192, card)
