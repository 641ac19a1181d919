#!/usr/bin/env python3
"""Writes the AR screen's pictures and icons (assets/sprites/ar/*.png): white line drawings
with soft edges on transparency, which the interface tints. Deterministic: the same bytes
every run.

    tools/sprites/make_ar_pictures.py [OUT_DIR]

Pictures (guide pages and help pages) are drawn in a 300 x 200 box, icons in 64 x 64.
"""
import math
import os
import struct
import sys
import zlib


def png(path, w, h, alpha):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend((255, 255, 255, alpha[y * w + x]))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


# --- shapes: each is (bbox, inside(x, y)) in drawing units, y down ---

def seg(ax, ay, bx, by, t):
    r = t / 2.0
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        u = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        px, py = ax + u * dx - x, ay + u * dy - y
        return px * px + py * py <= r * r
    return (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r), inside


def poly_line(points, t, closed=False):
    pts = list(points) + ([points[0]] if closed else [])
    return [seg(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], t) for i in range(len(pts) - 1)]


def dashed(ax, ay, bx, by, t, dash, gap):
    length = math.hypot(bx - ax, by - ay)
    out = []
    s = 0.0
    while s < length:
        e = min(length, s + dash)
        f0, f1 = s / length, e / length
        out.append(seg(ax + (bx - ax) * f0, ay + (by - ay) * f0,
                       ax + (bx - ax) * f1, ay + (by - ay) * f1, t))
        s += dash + gap
    return out


def disc(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t):
    ro, ri = r + t / 2, r - t / 2
    return (cx - ro, cy - ro, cx + ro, cy + ro), \
        lambda x, y: ri * ri <= (x - cx) ** 2 + (y - cy) ** 2 <= ro * ro


def arc(cx, cy, r, a0, a1, t, steps=24):
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
            cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
    return poly_line(pts, t)


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        c = False
        n = len(points)
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return (min(xs), min(ys), max(xs), max(ys)), inside


def rrect(x0, y0, x1, y1, r, t=None):
    """A rounded rectangle, filled (t None) or outlined with line width t."""
    def filled(x, y, rr, a0, b0, a1, b1):
        cx = min(max(x, a0 + rr), a1 - rr)
        cy = min(max(y, b0 + rr), b1 - rr)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rr * rr
    if t is None:
        return (x0, y0, x1, y1), lambda x, y: filled(x, y, r, x0, y0, x1, y1)
    h = t / 2

    def outline(x, y):
        return filled(x, y, r + h, x0 - h, y0 - h, x1 + h, y1 + h) and not filled(
            x, y, max(r - h, 0.01), x0 + h, y0 + h, x1 - h, y1 - h)
    return (x0 - h, y0 - h, x1 + h, y1 + h), outline


def arrow_head(x, y, angle, size, t):
    a = math.radians(angle)
    out = []
    for s in (150, -150):
        b = a + math.radians(s)
        out.append(seg(x, y, x + size * math.cos(b), y + size * math.sin(b), t))
    return out


def draw(w, h, shapes, cut=(), n=3):
    """Rasterises the union of shapes minus the union of cut shapes, n x n samples a pixel."""
    alpha = bytearray(w * h)
    flat = []
    for s in shapes:
        flat.extend(s if isinstance(s, list) else [s])
    cuts = []
    for s in cut:
        cuts.extend(s if isinstance(s, list) else [s])
    for py in range(h):
        row = [s for s in flat if s[0][1] - 1 <= py + 1 and s[0][3] + 1 >= py]
        crow = [s for s in cuts if s[0][1] - 1 <= py + 1 and s[0][3] + 1 >= py]
        for px in range(w):
            cand = [s for s in row if s[0][0] - 1 <= px + 1 and s[0][2] + 1 >= px]
            if not cand:
                continue
            ccand = [s for s in crow if s[0][0] - 1 <= px + 1 and s[0][2] + 1 >= px]
            hits = 0
            for sy in range(n):
                y = py + (sy + 0.5) / n
                for sx in range(n):
                    x = px + (sx + 0.5) / n
                    if any(s[1](x, y) for s in cand) and not any(c[1](x, y) for c in ccand):
                        hits += 1
            alpha[py * w + px] = int(round(255 * hits / (n * n)))
    return alpha


# --- pictures, 300 x 200 ---

def floor_grid(cx=150, cy=150, w0=230, w1=130, h=60, t=3):
    """A floor seen in perspective: a trapezoid with a dotted grid, near edge at the bottom."""
    y0, y1 = cy + h / 2, cy - h / 2
    near = (cx - w0 / 2, y0), (cx + w0 / 2, y0)
    far = (cx - w1 / 2, y1), (cx + w1 / 2, y1)
    out = poly_line([near[0], near[1], far[1], far[0]], t, closed=True)
    for i in range(1, 4):
        f = i / 4
        out += dashed(near[0][0] + (near[1][0] - near[0][0]) * f, y0,
                      far[0][0] + (far[1][0] - far[0][0]) * f, y1, t * 0.6, 6, 6)
    for i in range(1, 3):
        f = i / 3
        xl = near[0][0] + (far[0][0] - near[0][0]) * f
        xr = near[1][0] + (far[1][0] - near[1][0]) * f
        yy = y0 + (y1 - y0) * f
        out += dashed(xl, yy, xr, yy, t * 0.6, 6, 6)
    return out


def phone(cx, cy, w, h, angle=0.0, t=5):
    a = math.radians(angle)

    def rot(x, y):
        return cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)
    corners = [rot(-w / 2, -h / 2), rot(w / 2, -h / 2), rot(w / 2, h / 2), rot(-w / 2, h / 2)]
    out = poly_line(corners, t, closed=True)
    sx, sy = rot(0, -h / 2 + 9)
    out.append(disc(sx, sy, 3))
    return out


def finger(tipx, tipy, angle=-55, length=80, width=26, t=5):
    """A finger seen from above, its rounded tip at (tipx, tipy), reaching in along `angle`
    (degrees, y down) from the picture's edge."""
    a = math.radians(angle)
    r = width / 2
    cx, cy = tipx + r * math.cos(a), tipy + r * math.sin(a)
    ex, ey = tipx + length * math.cos(a), tipy + length * math.sin(a)
    outer = seg(cx, cy, ex, ey, width + t)
    inner = seg(cx, cy, ex + 40 * math.cos(a), ey + 40 * math.sin(a), width - t)
    return [((outer[0]), lambda x, y: outer[1](x, y) and not inner[1](x, y))]


def picture_camera():
    return [rrect(90, 60, 210, 150, 18, 6), ring(150, 105, 28, 6), disc(150, 105, 8),
            rrect(118, 44, 160, 60, 5, 6), disc(190, 78, 5)]


def picture_scan():
    out = floor_grid()
    out += phone(150, 68, 50, 86, -12)
    out += arc(150, 110, 95, 200, 245, 5)
    out += arc(150, 110, 95, 295, 340, 5)
    a0 = (150 + 95 * math.cos(math.radians(200)), 110 + 95 * math.sin(math.radians(200)))
    a1 = (150 + 95 * math.cos(math.radians(340)), 110 + 95 * math.sin(math.radians(340)))
    out += arrow_head(a0[0], a0[1], 200 - 90 + 180 + 180, 16, 5)
    out += arrow_head(a1[0], a1[1], 340 + 90, 16, 5)
    return out


def picture_tap():
    out = floor_grid()
    out += [ring(150, 146, 16, 4), ring(150, 146, 30, 3), disc(150, 146, 5)]
    out += finger(156, 136)
    return out


def picture_miss():
    out = floor_grid(cx=112, w0=170, w1=96)
    tx, ty = 236, 86
    out += [ring(tx, ty, 20, 4)]
    out += [seg(tx - 10, ty - 10, tx + 10, ty + 10, 5), seg(tx - 10, ty + 10, tx + 10, ty - 10, 5)]
    out += finger(tx + 6, ty + 22, angle=-30, length=60)
    return out


def tv_front(cx, bottom, w, h, t=5):
    x0, x1 = cx - w / 2, cx + w / 2
    y0, y1 = bottom - h, bottom
    return [rrect(x0, y0, x1, y1, 4, t), seg(cx - 28, y1 + 6, cx + 28, y1 + 6, t)]


def picture_help_stand():
    out = floor_grid(cy=160, w0=260, w1=150, h=56)
    out += [rrect(95, 62, 205, 128, 4, 5)]
    out += poly_line([(130, 128), (124, 152), (176, 152), (170, 128)], 5)
    out += arc(150, 95, 150, 250, 290, 3)
    return out


def picture_help_wall():
    out = poly_line([(40, 20), (40, 190)], 3)
    out += poly_line([(40, 190), (260, 190)], 3)
    for i in range(1, 4):
        out += dashed(40, 20 + 42 * i, 260, 20 + 42 * i, 2, 6, 6)
    for i in range(1, 5):
        out += dashed(40 + 44 * i, 20, 40 + 44 * i, 190, 2, 6, 6)
    out += [rrect(90, 60, 210, 128, 4, 6)]
    return out


# --- icons, 64 x 64 ---

def icon_help():
    out = [ring(32, 32, 26, 5)]
    out += arc(32, 25, 9, 180, 400, 5, 16)
    end = (32 + 9 * math.cos(math.radians(400)), 25 + 9 * math.sin(math.radians(400)))
    out += [seg(end[0], end[1], 32, 38, 5), disc(32, 46, 3.5)]
    return out


def icon_tip():
    out = arc(32, 25, 15, 135, 405, 5, 24)
    a = (32 + 15 * math.cos(math.radians(135)), 25 + 15 * math.sin(math.radians(135)))
    b = (32 + 15 * math.cos(math.radians(45)), 25 + 15 * math.sin(math.radians(45)))
    out += [seg(a[0], a[1], 25, 44, 5), seg(b[0], b[1], 39, 44, 5), seg(25, 44, 39, 44, 5),
            seg(26, 52, 38, 52, 5)]
    return out


def icon_close():
    return [seg(18, 18, 46, 46, 6), seg(18, 46, 46, 18, 6)]


def icon_reset():
    out = arc(32, 32, 19, -60, 240, 5, 28)
    e = (32 + 19 * math.cos(math.radians(-60)), 32 + 19 * math.sin(math.radians(-60)))
    out += arrow_head(e[0], e[1], -60 + 90 + 180, 11, 5)
    return out


def icon_model():
    return [rrect(12, 12, 29, 29, 3, 5), rrect(35, 12, 52, 29, 3, 5), rrect(12, 35, 29, 52, 3, 5),
            rrect(35, 35, 52, 52, 3, 5)]


def icon_type():
    out = [seg(14, 24, 50, 24, 5)] + arrow_head(50, 24, 0, 10, 5)
    out += [seg(14, 42, 50, 42, 5)] + arrow_head(14, 42, 180, 10, 5)
    return out


def icon_shutter():
    return [ring(32, 32, 27, 4), disc(32, 32, 21)]


def icon_drag():
    out = [seg(32, 10, 32, 54, 5), seg(10, 32, 54, 32, 5)]
    out += arrow_head(32, 10, -90, 9, 5) + arrow_head(32, 54, 90, 9, 5)
    out += arrow_head(10, 32, 180, 9, 5) + arrow_head(54, 32, 0, 9, 5)
    return out


def icon_turn():
    out = arc(32, 34, 20, 200, 340, 5, 20)
    e = (32 + 20 * math.cos(math.radians(340)), 34 + 20 * math.sin(math.radians(340)))
    out += arrow_head(e[0], e[1], 340 + 90, 10, 5)
    out += [disc(22, 46, 5), disc(42, 46, 5)]
    return out


def icon_tap():
    return [ring(32, 22, 12, 4), disc(32, 22, 5)] + [seg(32, 27, 32, 56, 6)]


def icon_scan():
    return [rrect(20, 8, 44, 48, 5, 5), disc(32, 42, 2.5)] + arc(32, 40, 28, 200, 340, 4, 16)


def icon_size():
    out = [rrect(10, 16, 54, 46, 3, 5), seg(20, 40, 44, 22, 4)]
    out += arrow_head(44, 22, -37, 8, 4) + arrow_head(20, 40, 143, 8, 4)
    return out


def icon_light():
    out = [disc(32, 32, 9)]
    for i in range(8):
        a = math.radians(i * 45)
        out.append(seg(32 + 15 * math.cos(a), 32 + 15 * math.sin(a),
                       32 + 24 * math.cos(a), 32 + 24 * math.sin(a), 4))
    return out


def icon_texture():
    return [rrect(10, 10, 54, 54, 4, 5), seg(14, 46, 28, 30, 4), seg(28, 30, 38, 40, 4),
            seg(38, 40, 44, 34, 4), seg(44, 34, 52, 44, 4), disc(42, 20, 5)]


def icon_distance():
    out = [seg(10, 32, 54, 32, 5)] + arrow_head(10, 32, 180, 9, 5) + arrow_head(54, 32, 0, 9, 5)
    out += [seg(10, 18, 10, 46, 4), seg(54, 18, 54, 46, 4)]
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "assets", "sprites", "ar")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "guide_start": picture_camera, "guide_scan": picture_scan, "guide_miss": picture_miss,
        "guide_tap": picture_tap, "help_stand": picture_help_stand, "help_wall": picture_help_wall,
    }
    icons = {
        "help": icon_help, "tip": icon_tip, "close": icon_close, "reset": icon_reset,
        "model": icon_model, "type": icon_type, "shutter": icon_shutter, "drag": icon_drag,
        "turn": icon_turn, "tap": icon_tap, "scan": icon_scan, "size": icon_size,
        "light": icon_light, "texture": icon_texture, "distance": icon_distance,
    }
    for name, fn in pictures.items():
        png(os.path.join(out, name + ".png"), 300, 200, draw(300, 200, fn()))
    for name, fn in icons.items():
        png(os.path.join(out, "icon_" + name + ".png"), 64, 64, draw(64, 64, fn(), n=4))


if __name__ == "__main__":
    main()
