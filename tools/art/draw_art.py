#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws Varkel4's icon and bitmaps from code and writes them as .ico/.bmp.

    draw_art.py OUTPUT_DIR
    draw_art.py --check DIR     exit 1 unless DIR holds exactly what would be drawn

The output is deterministic: the same script always writes the same bytes, so
the committed files in browser/res/ can be checked against a fresh run.

  varkel4.ico   16x16 and 32x32, 16 colours: three coloured volumes stacked
                above a white label with the program's name; also 24x24,
                48x48 and 64x64 for screens at 150 and 200 %
  up.bmp        16x16, 16 colours: black bent arrow up on an olive-to-gold
                gradient square with a dark rim
  open.bmp      48x36, 256 colours on black: a stack of books before a portrait
  extract.bmp   48x36, 256 colours on black: a red folder with a document and a
                green gem
  info.bmp      48x36, 256 colours on black: a white speech bubble with a blue i
  exit.bmp      48x36, 256 colours on black: an opened gate between two red
                pillars
  sortup.bmp    12x12, 16 colours: pink arrow up on light grey (192,192,192)
  sortdown.bmp  12x12, 16 colours: pink arrow down on the same grey

Every bitmap is also drawn at 150 % and 200 % (NAME_150.bmp, NAME_200.bmp):
the same drawing, with polygons and ellipses rasterised at the larger size.

The toolbar pictures use black as their transparent colour, so nothing in them
is drawn in pure black; their darkest outline is a very dark grey. The sort
arrows keep RGB(192,192,192) exactly, the colour that loading with
LR_LOADMAP3DCOLORS turns into the system's 3-D face colour.
"""

import os
import struct
import sys

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
OUTLINE = (24, 24, 24)  # the darkest colour allowed in the toolbar pictures
FACE_GREY = (192, 192, 192)


class Canvas:
    """A picture drawn in the coordinates of its 100 % size. At a larger scale
    every unit pixel covers a block of pixels, while filled polygons and
    ellipses are rasterised afresh at the full resolution, so their edges
    stay fine instead of turning into steps."""

    def __init__(self, width, height, background, scale=1.0):
        self.scale = scale
        self.width = int(round(width * scale))
        self.height = int(round(height * scale))
        self.pixels = [[background] * self.width for _ in range(self.height)]
        self.mask = [[False] * self.width for _ in range(self.height)]  # True: transparent (icons)

    def put(self, x, y, colour):
        """Sets one pixel of the full resolution."""
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour
            self.mask[y][x] = False

    def span(self, a, b):
        """The full-resolution pixels of the unit pixels a to b, inclusive."""
        return range(int(a * self.scale), int(-(-(b + 1) * self.scale // 1)))

    def set(self, x, y, colour):
        for py in self.span(y, y):
            for px in self.span(x, x):
                self.put(px, py, colour)

    def get(self, x, y):
        return self.pixels[y][x]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from (x0,y0) to (x1,y1), both corners inclusive."""
        for y in self.span(y0, y1):
            for x in self.span(x0, x1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y0, colour)
            self.set(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.set(x0, y, colour)
            self.set(x1, y, colour)

    def hline(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y, colour)

    def vline(self, x, y0, y1, colour):
        for y in range(y0, y1 + 1):
            self.set(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, colour, outline=None):
        """Fills a polygon by pixel centres (even-odd rule)."""
        outline_points = points
        points = [(x * self.scale, y * self.scale) for x, y in points]
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            cy = y + 0.5
            for x in range(self.width):
                cx = x + 0.5
                inside = False
                n = len(points)
                for i in range(n):
                    ax, ay = points[i]
                    bx, by = points[(i + 1) % n]
                    if (ay > cy) != (by > cy):
                        t = (cy - ay) / (by - ay)
                        if cx < ax + t * (bx - ax):
                            inside = not inside
                if inside:
                    self.put(x, y, colour)
        if outline is not None:
            points = outline_points
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                self.line(int(ax), int(ay), int(bx), int(by), outline)

    def ellipse(self, cx, cy, rx, ry, colour):
        k = self.scale
        cx, cy, rx, ry = cx * k, cy * k, rx * k, ry * k
        for y in range(self.height):
            for x in range(self.width):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.put(x, y, colour)

    def ellipse_ring(self, cx, cy, rx, ry, colour, thickness=1.0):
        k = self.scale
        cx, cy, rx, ry, thickness = cx * k, cy * k, rx * k, ry * k, thickness * k
        for y in range(self.height):
            for x in range(self.width):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                d = dx * dx + dy * dy
                inner = ((rx - thickness) / rx) ** 2
                if inner < d <= 1.0:
                    self.put(x, y, colour)

    def pattern(self, x0, y0, rows, colours):
        """Draws a character picture; ' ' and '.' leave the pixel alone."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in colours:
                    self.set(x0 + i, y0 + j, colours[ch])

    def clear_to_transparent(self, x, y):
        for py in self.span(y, y):
            for px in self.span(x, x):
                self.pixels[py][px] = BLACK
                self.mask[py][px] = True


def shade(colour, factor):
    return tuple(max(0, min(255, int(round(c * factor)))) for c in colour)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# A 3x5 capital font for the label of the icon.
FONT = {
    "V": ["X.X", "X.X", "X.X", "X.X", ".X."],
    "A": [".X.", "X.X", "XXX", "X.X", "X.X"],
    "R": ["XX.", "X.X", "XX.", "X.X", "X.X"],
    "K": ["X.X", "X.X", "XX.", "X.X", "X.X"],
    "E": ["XXX", "X..", "XX.", "X..", "XXX"],
    "L": ["X..", "X..", "X..", "X..", "XXX"],
    "4": ["X.X", "X.X", "XXX", "..X", "..X"],
}


def text(canvas, x, y, word, colour):
    for ch in word:
        glyph = FONT[ch]
        for j, row in enumerate(glyph):
            for i, c in enumerate(row):
                if c == "X":
                    canvas.set(x + i, y + j, colour)
        x += 4


# ---------------------------------------------------------------- the icon

ICON_VOLUMES = [(200, 32, 32), (32, 112, 200), (40, 160, 48)]  # red, blue, green


def draw_icon(size, scale=1.0):
    c = Canvas(size, size, BLACK, scale)
    for y in range(size):
        for x in range(size):
            c.clear_to_transparent(x, y)
    dark = (40, 40, 40)
    if size == 32:
        # Three volumes lying on each other, each a little shifted.
        books = [(4, 2, 27, 6), (2, 8, 25, 12), (5, 14, 28, 18)]
        for (x0, y0, x1, y1), colour in zip(books, ICON_VOLUMES):
            c.rect(x0, y0, x1, y1, colour)
            c.frame(x0, y0, x1, y1, dark)
            c.hline(x0 + 2, x1 - 3, y0 + 2, shade(colour, 1.35))  # light on the cover
            c.rect(x1 - 4, y0 + 1, x1 - 1, y1 - 1, (240, 232, 200))  # page edges
            c.vline(x1 - 4, y0 + 1, y1 - 1, dark)
        # The white label with the name below the stack.
        c.rect(0, 21, 31, 29, WHITE)
        c.frame(0, 21, 31, 29, dark)
        text(c, 2, 23, "VARKEL4", (16, 16, 128))
    else:
        books = [(2, 0, 13, 2), (1, 3, 12, 5), (3, 6, 14, 8)]
        for (x0, y0, x1, y1), colour in zip(books, ICON_VOLUMES):
            c.rect(x0, y0, x1, y1, colour)
            c.hline(x0, x1, y1, shade(colour, 0.55))
            c.rect(x1 - 1, y0, x1, y1 - 1, (240, 232, 200))
        c.rect(0, 9, 15, 15, WHITE)
        c.frame(0, 9, 15, 15, dark)
        text(c, 4, 10, "V4", (16, 16, 128))
    return c


# ------------------------------------------------------- up-one-level button

def draw_up(scale=1.0):
    c = Canvas(16, 16, BLACK, scale)
    olive, gold = (128, 128, 0), (255, 200, 40)
    for y in range(16):
        for x in range(16):
            # Olive at the bottom left, gold at the top right, in 8 steps.
            t = (x + (15 - y)) / 30.0
            c.set(x, y, mix(olive, gold, round(t * 7) / 7))
    c.frame(0, 0, 15, 15, (64, 48, 0))
    black = BLACK
    # The arrow: a head pointing up, its shaft bending right at the bottom.
    c.pattern(2, 2, [
        "...X....",
        "..XXX...",
        ".XXXXX..",
        "XXXXXXX.",
        "..XXX...",
        "..XXX...",
        "..XXX...",
        "..XXX...",
        "..XXXXXXXXX",
        "..XXXXXXXXX",
        "..XXXXXXXXX",
    ], {"X": black})
    return c


# --------------------------------------------------------- toolbar pictures

def draw_open(scale=1.0):
    c = Canvas(48, 36, BLACK, scale)
    # The portrait behind: a gilt frame with a head and shoulders.
    frame_gold, frame_dark = (212, 168, 48), (120, 84, 16)
    c.rect(14, 1, 41, 27, frame_gold)
    c.frame(14, 1, 41, 27, frame_dark)
    c.frame(16, 3, 39, 25, frame_dark)
    c.rect(17, 4, 38, 24, (120, 168, 208))          # sky
    c.ellipse(27.5, 24.5, 9, 7, (96, 48, 120))      # shoulders in a purple robe
    c.ellipse(27.5, 12, 4.5, 5.5, (236, 196, 160))  # face
    c.rect(23, 6, 32, 8, (72, 48, 24))              # hair
    c.set(26, 12, OUTLINE)
    c.set(29, 12, OUTLINE)
    c.rect(17, 24, 38, 24, (120, 168, 208))
    # The books in front, lying on each other.
    books = [
        (2, 20, 30, 23, (200, 40, 40)),
        (5, 24, 34, 27, (40, 96, 200)),
        (1, 28, 29, 31, (48, 152, 56)),
        (4, 32, 33, 35, (224, 160, 32)),
    ]
    for x0, y0, x1, y1, colour in books:
        c.rect(x0, y0, x1, y1, colour)
        c.frame(x0, y0, x1, y1, OUTLINE)
        c.rect(x1 - 4, y0 + 1, x1 - 1, y1 - 1, (244, 236, 208))  # pages
        c.vline(x1 - 4, y0 + 1, y1 - 1, OUTLINE)
        c.hline(x0 + 3, x1 - 7, y0 + 1, shade(colour, 1.3))
        c.vline(x0 + 2, y0 + 1, y1 - 1, (232, 208, 96))  # gilt band on the spine
    return c


def draw_extract(scale=1.0):
    c = Canvas(48, 36, BLACK, scale)
    red, red_dark, red_light = (208, 40, 32), (128, 20, 16), (240, 96, 80)
    # Back of the folder with its tab.
    c.polygon([(3, 6), (16, 6), (19, 9), (42, 9), (42, 33), (3, 33)], red_dark, OUTLINE)
    # The document standing in it.
    c.rect(11, 2, 33, 26, (250, 250, 250))
    c.frame(11, 2, 33, 26, OUTLINE)
    c.polygon([(28, 2), (33, 7), (28, 7)], (200, 200, 200), OUTLINE)
    for y in (9, 12, 15, 18, 21):
        c.hline(14, 30, y, (96, 112, 160))
    # Front of the folder, slanted.
    c.polygon([(3, 15), (40, 15), (45, 33), (3, 33)], red, OUTLINE)
    c.hline(5, 38, 17, red_light)
    # The green gem on the front.
    gem = [(34, 19), (40, 19), (43, 23), (37, 31), (31, 23)]
    c.polygon(gem, (40, 176, 72), (16, 80, 32))
    c.polygon([(34, 20), (37, 20), (35, 23), (33, 23)], (160, 240, 168))
    c.line(31, 23, 43, 23, (16, 96, 40))
    return c


def draw_info(scale=1.0):
    c = Canvas(48, 36, BLACK, scale)
    white, edge = (252, 252, 252), (96, 96, 112)
    # The bubble and its tail to the lower left.
    c.ellipse(25, 15, 20, 13.5, edge)
    c.polygon([(8, 20), (19, 25), (3, 35)], edge)
    c.ellipse(25, 15, 19, 12.5, white)
    c.polygon([(9.5, 21), (16.5, 24.5), (5, 33)], white)
    # The letter i in blue.
    blue = (24, 64, 208)
    c.ellipse(25, 6.5, 2.5, 2.5, blue)
    c.rect(23, 11, 27, 23, blue)
    c.rect(21, 11, 23, 12, blue)
    c.rect(21, 22, 29, 24, blue)
    return c


def draw_exit(scale=1.0):
    c = Canvas(48, 36, BLACK, scale)
    red, red_dark, red_light = (200, 32, 32), (120, 16, 16), (236, 88, 72)
    # The opening: a pale light beyond the gate.
    c.rect(11, 6, 36, 34, (248, 232, 168))
    c.rect(11, 30, 36, 34, (176, 152, 96))  # the path
    # The two pillars with their caps.
    for x0 in (2, 37):
        c.rect(x0, 5, x0 + 8, 34, red)
        c.vline(x0 + 1, 6, 33, red_light)
        c.vline(x0 + 7, 6, 33, red_dark)
        c.frame(x0, 5, x0 + 8, 34, OUTLINE)
        c.rect(x0 - 1, 1, x0 + 9, 4, (224, 176, 48))
        c.frame(x0 - 1, 1, x0 + 9, 4, OUTLINE)
    # The two wings, swung open towards the viewer.
    wood, wood_dark = (152, 96, 40), (96, 56, 16)
    c.polygon([(11, 7), (17, 10), (17, 31), (11, 34)], wood, OUTLINE)
    c.polygon([(36, 7), (30, 10), (30, 31), (36, 34)], wood, OUTLINE)
    for y in (14, 20, 26):
        c.hline(12, 16, y, wood_dark)
        c.hline(31, 35, y, wood_dark)
    return c


# --------------------------------------------------------------- sort marks

def draw_sort(up, scale=1.0):
    c = Canvas(12, 12, FACE_GREY, scale)
    pink, pink_dark = (255, 128, 192), (192, 64, 128)
    rows = [
        ".....X......",
        "....XOX.....",
        "...XOOOX....",
        "..XOOOOOX...",
        ".XOOOOOOOX..",
        "XXXXOOOXXXX.",
        "...XOOOX....",
        "...XOOOX....",
        "...XOOOX....",
        "...XXXXX....",
    ]
    if not up:
        rows = rows[::-1]
    # Centred: the picture is 11 wide and 10 high in a 12 x 12 bitmap.
    c.pattern(0, 1, rows, {"X": pink_dark, "O": pink})
    return c


# ---------------------------------------------------------------- encoders

def palette_of(canvas, limit, fixed=()):
    colours = list(fixed)
    for row in canvas.pixels:
        for p in row:
            if p not in colours:
                colours.append(p)
    if len(colours) > limit:
        raise SystemExit("%d colours do not fit a palette of %d" % (len(colours), limit))
    return colours + [BLACK] * (limit - len(colours))


def pack_rows(canvas, palette, bits):
    index = {}
    for i, p in enumerate(palette):
        index.setdefault(p, i)
    stride = ((canvas.width * bits + 31) // 32) * 4
    out = bytearray()
    for y in range(canvas.height - 1, -1, -1):  # bottom-up
        row = bytearray(stride)
        for x in range(canvas.width):
            v = index[canvas.pixels[y][x]]
            if bits == 8:
                row[x] = v
            else:
                row[x // 2] |= v << (4 if x % 2 == 0 else 0)
        out += row
    return bytes(out)


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours, 0)


def palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def encode_bmp(canvas, bits, fixed=()):
    palette = palette_of(canvas, 1 << bits, fixed)
    data = pack_rows(canvas, palette, bits)
    header = info_header(canvas.width, canvas.height, bits, len(palette), len(data))
    pal = palette_bytes(palette)
    offset = 14 + len(header) + len(pal)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header + pal + data


def encode_ico(canvases):
    images = []
    for c in canvases:
        palette = palette_of(c, 16, fixed=(BLACK,))
        xor = pack_rows(c, palette, 4)
        mask_stride = ((c.width + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.height - 1, -1, -1):
            row = bytearray(mask_stride)
            for x in range(c.width):
                if c.mask[y][x]:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        header = info_header(c.width, c.height * 2, 4, 0, len(xor) + len(mask))
        images.append((c, header + palette_bytes(palette) + xor + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, blob in images:
        out += struct.pack("<BBBBHHII", c.width, c.height, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        out += blob
    return out


def draw_all():
    art = {
        # 16 and 32 drawn for their size; 24, 48 and 64 (150 and 200 %) scaled
        # from them.
        "varkel4.ico": encode_ico([draw_icon(16), draw_icon(16, 1.5), draw_icon(32),
                                   draw_icon(32, 1.5), draw_icon(32, 2.0)]),
        "up.bmp": encode_bmp(draw_up(), 4),
        "open.bmp": encode_bmp(draw_open(), 8, fixed=(BLACK,)),
        "extract.bmp": encode_bmp(draw_extract(), 8, fixed=(BLACK,)),
        "info.bmp": encode_bmp(draw_info(), 8, fixed=(BLACK,)),
        "exit.bmp": encode_bmp(draw_exit(), 8, fixed=(BLACK,)),
        "sortup.bmp": encode_bmp(draw_sort(True), 4, fixed=(FACE_GREY,)),
        "sortdown.bmp": encode_bmp(draw_sort(False), 4, fixed=(FACE_GREY,)),
    }
    # The same pictures for screens at 150 % and 200 %.
    for percent in (150, 200):
        k = percent / 100.0
        art["up_%d.bmp" % percent] = encode_bmp(draw_up(k), 4)
        for name, draw in (("open", draw_open), ("extract", draw_extract), ("info", draw_info),
                           ("exit", draw_exit)):
            art["%s_%d.bmp" % (name, percent)] = encode_bmp(draw(k), 8, fixed=(BLACK,))
        art["sortup_%d.bmp" % percent] = encode_bmp(draw_sort(True, k), 4, fixed=(FACE_GREY,))
        art["sortdown_%d.bmp" % percent] = encode_bmp(draw_sort(False, k), 4, fixed=(FACE_GREY,))
    return art


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--check":
        stale = []
        for name, blob in draw_all().items():
            try:
                with open(os.path.join(args[1], name), "rb") as f:
                    if f.read() != blob:
                        stale.append(name)
            except OSError:
                stale.append(name)
        if stale:
            print("not what draw_art.py draws: %s" % ", ".join(stale), file=sys.stderr)
            return 1
        return 0
    if len(args) != 1:
        print("usage: draw_art.py OUTPUT_DIR | --check DIR", file=sys.stderr)
        return 2
    out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)
    for name, blob in draw_all().items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(blob)
    return 0


if __name__ == "__main__":
    sys.exit(main())
