#!/usr/bin/env python3
"""Writes one catalogue thumbnail per model (assets/thumbnails/<code>.png, the names that the
catalogue asset gives): a stylised TV front in the colours of the model's product line, on its
stand or on the wall as the model is usually installed, with the model code on its screen.
Stand-ins until tvar-pack renders the real models. Deterministic: the same bytes every run,
whatever the machine (pure Python, no fonts: the letters are drawn as strokes).

    tools/thumbnails/make_thumbnails.py [ASSETS_DIR]

The images are 460 x 300 pixels, the size of the picture on a catalogue card in canvas units.
"""
import json
import math
import os
import struct
import sys
import zlib

W, H = 460, 300

# Product line (size-table field 3) -> (screen colour 1, screen colour 2, wall tint).
LINES = {
    "1": ("AURELIN", (74, 28, 150), (236, 72, 153), (238, 232, 248)),
    "2": ("VANTIX", (16, 52, 190), (34, 211, 238), (228, 238, 252)),
    "3": ("MOROVA", (6, 95, 90), (132, 214, 110), (230, 243, 236)),
    "4": ("SELQUA", (200, 70, 40), (253, 196, 84), (250, 238, 226)),
}

# How each model stands; models not listed stand on feet, or hang when they default to the wall.
STANDS = {
    "A9": "pedestal", "V9": "pedestal", "VT7": "pedestal", "S5": "easel", "SP": "pole",
    "Q7": "frame",
}

# Stroke letters on a 4 x 6 grid, rows running downwards.
_O = [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]]
_P = [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2.2), (3, 3.2), (0, 3.2)]]
GLYPHS = {
    "0": _O,
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "3": [[(0, 0), (4, 0), (2, 2.5), (3, 2.5), (4, 3.5), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "4": [[(3, 6), (3, 0), (0, 4), (4, 4)]],
    "5": [[(4, 0), (0, 0), (0, 2.6), (3, 2.6), (4, 3.6), (4, 5), (3, 6), (0, 6)]],
    "6": [[(3.5, 0), (2, 0), (0, 2), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.6), (3, 2.7),
           (0, 2.9)]],
    "7": [[(0, 0), (4, 0), (1.5, 6)]],
    "8": [[(1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1, 3), (0, 2), (0, 1), (1, 0)],
          [(1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5), (0, 4), (1, 3)]],
    "9": [[(4, 3.1), (1, 3.3), (0, 2.4), (0, 1), (1, 0), (3, 0), (4, 1), (4, 4), (2, 6),
           (0.5, 6)]],
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.67, 4), (3.33, 4)]],
    "B": [[(0, 3), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3), (0, 6), (3, 6), (4, 5),
           (4, 4), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.2),
           (2.2, 3.2)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.5)], [(1.3, 2.6), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.5), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": _O,
    "P": _P,
    "Q": _O + [[(2.6, 4.4), (4.2, 6.2)]],
    "R": _P + [[(2, 3.2), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6),
           (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 2.5), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
}


class Canvas:
    """Straight RGBA floats, composited with 'over'; shapes are signed-distance functions
    (negative inside), anti-aliased over one pixel."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def paint(self, box, sdf, colour, alpha=1.0, soft=1.0):
        # colour: (r, g, b) 0..255, or a function (x, y) -> (r, g, b).
        x0, y0, x1, y1 = box
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                px = x + 0.5
                d = sdf(px, py)
                a = 0.5 - d / soft
                if a <= 0:
                    continue
                a = min(1.0, a) * alpha
                c = colour(px, py) if callable(colour) else colour
                p = self.px[row + x]
                out_a = a + p[3] * (1 - a)
                for i in range(3):
                    p[i] = (c[i] * a + p[i] * p[3] * (1 - a)) / out_a
                p[3] = out_a

    def save(self, path):
        rows = bytearray()
        for y in range(self.h):
            rows.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                rows.extend(max(0, min(255, int(round(v)))) for v in p[:3])
                rows.append(max(0, min(255, int(round(p[3] * 255)))))

        def chunk(kind, data):
            c = kind + data
            return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

        data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6,
                                                                  0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(data)


def rrect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return sdf


def ellipse(cx, cy, rx, ry):
    # The usual first-order distance estimate: (k - 1) k / |grad k|, k the ellipse's norm.
    def sdf(px, py):
        dx, dy = px - cx, py - cy
        k = math.hypot(dx / rx, dy / ry)
        g = math.hypot(dx / (rx * rx), dy / (ry * ry))
        return (k - 1) * min(rx, ry) if g == 0 else (k - 1) * k / g
    return sdf


def segments_sdf(segs, half):
    def sdf(px, py):
        best = 1e9
        for ax, ay, bx, by in segs:
            vx, vy = bx - ax, by - ay
            ll = vx * vx + vy * vy
            u = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / ll))
            d = math.hypot(px - (ax + u * vx), py - (ay + u * vy))
            if d < best:
                best = d
        return best - half
    return sdf


def polygon(points):
    # Convex or not: the distance to the edges, negative inside (even-odd rule).
    edges = list(zip(points, points[1:] + points[:1]))
    segs = segments_sdf([(a[0], a[1], b[0], b[1]) for a, b in edges], 0)

    def sdf(px, py):
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                inside = not inside
        d = segs(px, py)
        return -d if inside else d
    return sdf


def text_segments(text, x, y, height, tracking=1.5):
    """Segments of a centred stroke text whose glyphs are `height` tall, and its box."""
    unit = height / 6.0
    width = (len(text) * 4 + (len(text) - 1) * tracking) * unit
    left = x - width / 2
    segs = []
    for i, ch in enumerate(text):
        ox = left + i * (4 + tracking) * unit
        for line in GLYPHS.get(ch, []):
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                segs.append((ox + ax * unit, y - height / 2 + ay * unit,
                             ox + bx * unit, y - height / 2 + by * unit))
    return segs, (left, y - height / 2, left + width, y + height / 2)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def thumbnail(code, line, wall_default):
    name, c1, c2, tint = LINES[line]
    stand = STANDS.get(code, "wall" if wall_default else "feet")
    on_wall = stand in ("wall", "frame")
    c = Canvas(W, H)
    outline = rrect(0, 0, W, H, 22)

    # The room: a wall with a light from above, and for standing sets a floor.
    horizon = H if on_wall else 238
    wall_top, wall_bottom = mix(tint, (255, 255, 255), 0.55), tint
    c.paint((0, 0, W, H), outline, lambda px, py: mix(wall_top, wall_bottom, min(1.0, py / horizon)))
    if not on_wall:
        floor_near = mix(tint, c1, 0.22)
        c.paint((0, horizon - 1, W, H), lambda px, py: max(outline(px, py), horizon - py),
                lambda px, py: mix(mix(tint, c1, 0.12), floor_near, (py - horizon) / (H - horizon)))
    # A glow of the screen's colour on the wall.
    c.paint((0, 0, W, H), ellipse(W / 2, 118, 210, 120), c2, alpha=0.16, soft=90)

    # The set: 16:9, the screen inside a thin bezel; a picture frame for the art TV.
    tw = 300 if stand != "pole" else 280
    th = tw * 9 / 16
    tx0 = (W - tw) / 2
    ty0 = {"wall": 52, "frame": 52, "pole": 22, "easel": 34}.get(stand, 44)
    tx1, ty1 = tx0 + tw, ty0 + th
    cx = W / 2
    shade = (24, 26, 34)

    if on_wall:
        c.paint((tx0 - 20, ty0 - 10, tx1 + 24, ty1 + 30), rrect(tx0 + 4, ty0 + 10, tx1 + 4, ty1 + 12, 10),
                (0, 0, 0), alpha=0.22, soft=14)
    else:
        c.paint((cx - 200, horizon - 24, cx + 200, H), ellipse(cx, horizon + 12, 160, 11), (0, 0, 0),
                alpha=0.28, soft=12)

    # Stands behind the set.
    if stand == "easel":
        wood = (150, 100, 60)
        legs = segments_sdf([(cx, ty0 - 16, cx - 110, horizon + 18),
                             (cx, ty0 - 16, cx + 110, horizon + 18),
                             (cx, ty0 - 16, cx, horizon + 6)], 4)
        c.paint((cx - 130, ty0 - 24, cx + 130, horizon + 26), legs, wood)
    if stand == "pole":
        c.paint((cx - 8, ty1 - 20, cx + 8, horizon + 10), rrect(cx - 5, ty1 - 20, cx + 5, horizon + 6, 3),
                (60, 62, 70))
        c.paint((cx - 64, horizon - 4, cx + 64, horizon + 20), ellipse(cx, horizon + 8, 58, 9),
                (48, 50, 58))

    bezel = 5
    frame_colour = shade
    if stand == "frame":
        bezel = 16
        frame_colour = (244, 241, 234)
    c.paint((tx0 - 2, ty0 - 2, tx1 + 2, ty1 + 2), rrect(tx0, ty0, tx1, ty1, 7), frame_colour)
    if stand == "frame":
        c.paint((tx0, ty0, tx1, ty1), rrect(tx0 + 0.5, ty0 + 0.5, tx1 - 0.5, ty1 - 0.5, 7),
                (0, 0, 0), alpha=0.10, soft=3)
    sx0, sy0, sx1, sy1 = tx0 + bezel, ty0 + bezel, tx1 - bezel, ty1 - bezel
    angle = (sum(ord(ch) for ch in code) % 5) * 0.18 + 0.35
    ux, uy = math.cos(angle), math.sin(angle)
    span = abs(ux) * (sx1 - sx0) + abs(uy) * (sy1 - sy0)

    def screen_colour(px, py):
        t = ((px - sx0) * ux + (py - sy0) * uy) / span
        base = mix(c1, c2, max(0.0, min(1.0, t)))
        # A soft highlight across the upper left, as of a lit panel.
        glow = max(0.0, 1 - math.hypot((px - sx0 - 70) / 160, (py - sy0 - 30) / 90))
        return mix(base, (255, 255, 255), 0.35 * glow * glow)
    c.paint((sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1), rrect(sx0, sy0, sx1, sy1, 3), screen_colour)
    # A sheen band.
    c.paint((sx0, sy0, sx1, sy1),
            lambda px, py: max(rrect(sx0, sy0, sx1, sy1, 3)(px, py),
                               abs((px - sx0) * 0.55 + (py - sy0) - 150) - 26),
            (255, 255, 255), alpha=0.08, soft=8)

    # Stands in front: feet or a pedestal under the set.
    if stand == "feet":
        for fx in (tx0 + 34, tx1 - 34):
            foot = polygon([(fx - 3, ty1 - 2), (fx + 3, ty1 - 2), (fx + 16, horizon + 8),
                            (fx - 16, horizon + 8)])
            c.paint((fx - 20, ty1 - 4, fx + 20, horizon + 12), foot, (52, 54, 62))
    if stand == "pedestal":
        c.paint((cx - 12, ty1 - 2, cx + 12, horizon + 4), rrect(cx - 9, ty1 - 2, cx + 9, horizon, 3),
                (58, 60, 68))
        c.paint((cx - 80, horizon - 6, cx + 80, horizon + 14), rrect(cx - 72, horizon - 2, cx + 72,
                                                                    horizon + 9, 5), (46, 48, 56))

    # The model code, and the product line in small letters under it.
    segs, box = text_segments(code, cx, (sy0 + sy1) / 2 - 8, 58)
    c.paint((box[0] - 14, box[1] - 12, box[2] + 14, box[3] + 14), segments_sdf(
        [(ax + 2, ay + 3, bx + 2, by + 3) for ax, ay, bx, by in segs], 6.5), (0, 0, 0), alpha=0.22,
        soft=4)
    c.paint((box[0] - 8, box[1] - 8, box[2] + 8, box[3] + 8), segments_sdf(segs, 5.2),
            (255, 255, 255))
    small, sbox = text_segments(name, cx, (sy0 + sy1) / 2 + 44, 13, tracking=2.2)
    c.paint((sbox[0] - 3, sbox[1] - 3, sbox[2] + 3, sbox[3] + 3), segments_sdf(small, 1.3),
            (255, 255, 255), alpha=0.85)

    # Rounded corners: clear everything outside the card's picture outline.
    for y in range(H):
        for x in range(W):
            d = outline(x + 0.5, y + 0.5)
            if d > -0.5:
                p = c.px[y * W + x]
                p[3] *= max(0.0, min(1.0, 0.5 - d))
    return c


def main():
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    with open(os.path.join(assets, "data", "catalogue.json"), encoding="utf-8") as f:
        catalogue = json.load(f)
    lines, wall = {}, {}
    with open(os.path.join(assets, "data", "size_table.csv"), encoding="utf-8") as f:
        for row in list(f)[1:]:
            fields = row.rstrip("\n").split(",")
            lines[fields[1]] = fields[3]
            wall[fields[1]] = fields[13] == "1"
    for entry in catalogue["listContentThumnail"]:
        code, path = entry["sModel"], entry.get("texThumbnail")
        if not path or code not in lines:
            continue
        out = os.path.join(assets, path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        thumbnail(code, lines[code], wall[code]).save(out)
        print(out)


if __name__ == "__main__":
    main()
