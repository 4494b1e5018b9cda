#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws Tirrel's icon, tirrel.ico: 32 x 32 pixels, 256 colours.

A jade disc with a white play triangle crossed by a red bar: the launcher
that blocks the game's cut-scenes. Run it from this folder to regenerate.
"""
import math
import struct

SIZE = 32
SUPER = 4  # samples per pixel side, for smooth edges

# 6 x 6 x 6 colour cube plus 40 greys: 256 entries.
PALETTE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE += [(round(i * 255 / 39),) * 3 for i in range(40)]


def shade(x, y):
    """Colour and coverage of one sample point, in icon coordinates."""
    cx = cy = SIZE / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    if r > 15.0:
        return None
    # The red bar from the upper left to the lower right.
    if abs(dx - dy) / math.sqrt(2) < 2.0 and r < 13.5:
        return (220, 30, 30)
    # The play triangle.
    if -5.5 < dx < 8.0 and abs(dy) < (8.0 - dx) * 0.62:
        return (255, 255, 255)
    if r > 13.5:
        return (20, 90, 70)  # rim
    t = (dy + 15) / 30
    return (int(40 + 60 * (1 - t)), int(160 + 50 * (1 - t)), int(120 + 40 * (1 - t)))


def nearest(colour):
    return min(range(256), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], colour)))


def draw():
    pixels, mask = [], []
    for y in range(SIZE):
        row, mrow = [], []
        for x in range(SIZE):
            samples = [shade(x + (i + 0.5) / SUPER, y + (j + 0.5) / SUPER)
                       for i in range(SUPER) for j in range(SUPER)]
            inside = [s for s in samples if s]
            if len(inside) * 2 < len(samples):
                row.append(0)
                mrow.append(1)
                continue
            avg = tuple(sum(c[k] for c in inside) // len(inside) for k in range(3))
            row.append(nearest(avg))
            mrow.append(0)
        pixels.append(row)
        mask.append(mrow)
    return pixels, mask


def write(path):
    pixels, mask = draw()
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = b''.join(bytes(pixels[y]) for y in reversed(range(SIZE)))
    and_rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | mask[y][x]
        and_rows.append(struct.pack('>I', bits))
    image = header + palette + xor + b''.join(and_rows)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, 'wb') as out:
        out.write(directory + entry + image)


if __name__ == '__main__':
    write('tirrel.ico')
