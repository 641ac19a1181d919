#!/usr/bin/env python3
"""Writes the interface's sprites (assets/sprites/*.png): white shapes with soft edges that the
UI tints with its colours, sliced where they stretch. Deterministic: the same bytes every run.

    tools/sprites/make_sprites.py [OUT_DIR]
"""
import math
import os
import struct
import sys
import zlib


def png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def coverage(inside, x, y, n=4):
    hits = 0
    for sy in range(n):
        for sx in range(n):
            if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                hits += 1
    return hits / (n * n)


def rounded(w, h, r):
    def inside(px, py):
        cx = min(max(px, r), w - r)
        cy = min(max(py, r), h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return inside


def white(alpha):
    return (255, 255, 255, int(round(alpha * 255)))


def shape(path, w, h, inside):
    png(path, w, h, lambda x, y: white(coverage(inside, x, y)))


def ring(w, r_out, r_in):
    c = w / 2
    return lambda px, py: r_in * r_in <= (px - c) ** 2 + (py - c) ** 2 <= r_out * r_out


def check(w):
    # A check mark: two thick strokes.
    def seg(px, py, ax, ay, bx, by, t):
        vx, vy = bx - ax, by - ay
        u = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
        dx, dy = px - (ax + u * vx), py - (ay + u * vy)
        return dx * dx + dy * dy <= t * t
    s = w / 64.0
    return lambda px, py: (seg(px, py, 14 * s, 33 * s, 27 * s, 46 * s, 5 * s)
                           or seg(px, py, 27 * s, 46 * s, 51 * s, 20 * s, 5 * s))


def chevron(w):
    s = w / 64.0
    def inside(px, py):
        # A downward chevron (rows run top to bottom).
        for ax, ay, bx, by in ((16, 24, 32, 40), (32, 40, 48, 24)):
            ax, ay, bx, by = ax * s, ay * s, bx * s, by * s
            vx, vy = bx - ax, by - ay
            u = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
            dx, dy = px - (ax + u * vx), py - (ay + u * vy)
            if dx * dx + dy * dy <= (4 * s) ** 2:
                return True
        return False
    return inside


def shadow(w, h, r, blur):
    # A soft drop shadow for cards: alpha falls off outside a rounded rectangle.
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        cx = min(max(px, r + blur), w - r - blur)
        cy = min(max(py, r + blur), h - r - blur)
        d = math.hypot(px - cx, py - cy) - r
        a = 1.0 if d <= 0 else max(0.0, 1.0 - d / blur)
        return (0, 0, 0, int(round(0.35 * a * a * 255)))
    return pixel


def strokes(w, segments, t):
    # Round-capped strokes on a 64-unit grid (rows run top to bottom), t the half-width.
    s = w / 64.0
    segs = [(ax * s, ay * s, bx * s, by * s) for ax, ay, bx, by in segments]
    def inside(px, py):
        for ax, ay, bx, by in segs:
            vx, vy = bx - ax, by - ay
            u = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
            dx, dy = px - (ax + u * vx), py - (ay + u * vy)
            if dx * dx + dy * dy <= (t * s) ** 2:
                return True
        return False
    return inside


def gear(w):
    # A cog: a ring with eight teeth around a hole.
    c = w / 2
    def inside(px, py):
        dx, dy = px - c, py - c
        r = math.hypot(dx, dy) / (w / 64.0)
        a = math.atan2(dy, dx)
        tooth = math.cos(8 * a) > 0.25
        return 10 <= r <= (29 if tooth else 23)
    return inside


def globe(w):
    # A globe: the outline, the equator, the axis and one meridian ellipse.
    lines = strokes(w, ((10, 32, 54, 32), (32, 8, 32, 56)), 2.2)
    outline = ring(w, 26, 21.5)
    s = w / 64.0
    def inside(px, py):
        dx, dy = (px - w / 2) / s, (py - w / 2) / s
        e = math.hypot(dx / 11.0, dy / 24.0)
        return outline(px, py) or lines(px, py) or 0.86 <= e <= 1.0
    return inside


def camera(w):
    # A camera: the body with its viewfinder bump, and the lens.
    body = strokes(w, ((10, 24, 54, 24), (54, 24, 54, 52), (54, 52, 10, 52), (10, 52, 10, 24),
                       (22, 24, 26, 15), (26, 15, 38, 15), (38, 15, 42, 24)), 3.2)
    s = w / 64.0
    def inside(px, py):
        d = math.hypot(px / s - 32, py / s - 38)
        return body(px, py) or 5.5 <= d <= 10.5
    return inside


def folder(w):
    # A folder with its tab: where the photos are stored.
    return strokes(w, ((8, 16, 24, 16), (24, 16, 30, 23), (30, 23, 56, 23), (56, 23, 56, 50),
                       (56, 50, 8, 50), (8, 50, 8, 16), (8, 30, 56, 30)), 3.2)


def outlined(w, h, r, line, fill, edge):
    # A rounded rectangle with its own colours: `fill` inside, an outline `line` units wide in
    # `edge` (RGBA 0..255); for choice buttons, whose image colour stays white.
    outer = rounded(w, h, r)
    inner = rounded(w - 2 * line, h - 2 * line, max(0.0, r - line))
    def pixel(x, y):
        a_out = coverage(outer, x, y)
        a_in = coverage(lambda px, py: inner(px - line, py - line), x, y)
        a_edge = max(0.0, a_out - a_in)
        alpha = a_in * fill[3] / 255 + a_edge * edge[3] / 255
        if alpha <= 0:
            return (0, 0, 0, 0)
        rgb = [(a_in * fill[3] / 255 * fill[i] + a_edge * edge[3] / 255 * edge[i]) / alpha
               for i in range(3)]
        return (int(round(rgb[0])), int(round(rgb[1])), int(round(rgb[2])), int(round(alpha * 255)))
    return pixel


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "assets", "sprites")
    os.makedirs(out, exist_ok=True)
    shape(os.path.join(out, "panel.png"), 96, 96, rounded(96, 96, 40))      # border 44
    shape(os.path.join(out, "button.png"), 64, 64, rounded(64, 64, 24))     # border 28
    shape(os.path.join(out, "pill.png"), 64, 64, rounded(64, 64, 32))       # border 31
    shape(os.path.join(out, "field.png"), 48, 48, rounded(48, 48, 14))      # border 18
    shape(os.path.join(out, "square.png"), 8, 8, lambda px, py: True)
    shape(os.path.join(out, "circle.png"), 64, 64, rounded(64, 64, 32))
    shape(os.path.join(out, "ring.png"), 64, 64, ring(64, 31, 26))
    shape(os.path.join(out, "check.png"), 64, 64, check(64))
    shape(os.path.join(out, "chevron_down.png"), 64, 64, chevron(64))
    png(os.path.join(out, "shadow.png"), 128, 128, shadow(128, 128, 40, 20))  # border 62
    # Catalogue and settings.
    shape(os.path.join(out, "chevron_left.png"), 64, 64,
          strokes(64, ((40, 14, 22, 32), (22, 32, 40, 50)), 4.5))
    shape(os.path.join(out, "chevron_right.png"), 64, 64,
          strokes(64, ((24, 14, 42, 32), (42, 32, 24, 50)), 4.5))
    shape(os.path.join(out, "gear.png"), 64, 64, gear(64))
    shape(os.path.join(out, "swipe.png"), 64, 64,
          strokes(64, ((8, 32, 56, 32), (8, 32, 20, 20), (8, 32, 20, 44),
                       (56, 32, 44, 20), (56, 32, 44, 44)), 3.5))
    shape(os.path.join(out, "tab.png"), 64, 64,
          strokes(64, ((8, 16, 56, 16), (8, 16, 8, 50), (56, 16, 56, 50), (8, 50, 56, 50),
                       (8, 28, 56, 28), (24, 16, 24, 28)), 3))
    shape(os.path.join(out, "card.png"), 64, 64,
          strokes(64, ((12, 10, 52, 10), (12, 10, 12, 54), (52, 10, 52, 54), (12, 54, 52, 54),
                       (18, 36, 46, 36), (18, 44, 38, 44)), 3))
    shape(os.path.join(out, "globe.png"), 64, 64, globe(64))
    # Title: the permission panel's items.
    shape(os.path.join(out, "camera.png"), 64, 64, camera(64))
    shape(os.path.join(out, "folder.png"), 64, 64, folder(64))
    shape(os.path.join(out, "external.png"), 64, 64,
          strokes(64, ((28, 14, 12, 14), (12, 14, 12, 52), (12, 52, 50, 52), (50, 52, 50, 36),
                       (30, 34, 52, 12), (36, 12, 52, 12), (52, 12, 52, 28)), 3.5))
    png(os.path.join(out, "choice_off.png"), 48, 48,
        outlined(48, 48, 14, 2, (255, 255, 255, 255), (214, 219, 228, 255)))  # border 18
    png(os.path.join(out, "choice_on.png"), 48, 48,
        outlined(48, 48, 14, 3, (232, 239, 255, 255), (41, 107, 255, 255)))  # border 18


if __name__ == "__main__":
    main()
