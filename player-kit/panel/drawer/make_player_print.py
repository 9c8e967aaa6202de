#!/usr/bin/env python3
"""Draws the player's printed logo picture (768 x 512 RGBA PNG): a spot-lit drum head and a cymbal
over a warm stage backdrop, with fine print grain. Deterministic; run it to rebuild player_print.png."""
import math
import struct
import sys
import zlib

W, H = 768, 512


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def pixel(x, y, seed):
    u, v = x / W, y / H
    # Backdrop: deep red-brown with a spotlight from the upper left.
    spot = math.exp(-(((u - 0.32) / 0.55) ** 2 + ((v - 0.25) / 0.7) ** 2))
    r, g, b = 40 + 120 * spot, 18 + 60 * spot, 14 + 40 * spot
    # Drum head: an off-white disc with a darker rim and a soft centre dot.
    dx, dy = (u - 0.36) * W, (v - 0.58) * H
    d = math.hypot(dx, dy) / 190.0
    if d < 1.0:
        shade = 0.92 - 0.35 * d ** 12 - 0.08 * max(0.0, 1 - 4 * d)
        r, g, b = 227 * shade, 219 * shade, 202 * shade
    elif d < 1.08:
        r, g, b = 70, 38, 26
    # Cymbal: a bronze ellipse with turned rings, partly behind the head.
    cx, cy = (u - 0.74) * W, (v - 0.34) * H
    e = math.hypot(cx / 200.0, cy / 70.0)
    if e < 1.0 and d >= 1.08:
        ring = 0.85 + 0.1 * math.cos(e * 60.0) + 0.15 * (1 - e)
        r, g, b = 213 * ring, 169 * ring, 84 * ring
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    grain = ((seed >> 16) / 65536.0 - 0.5) * 14.0
    return (clamp(r + grain), clamp(g + grain), clamp(b + grain), 255), seed


def main(out):
    rows = bytearray()
    seed = 7
    for y in range(H):
        rows.append(0)
        for x in range(W):
            px, seed = pixel(x, y, seed)
            rows.extend(px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "player_print.png")
