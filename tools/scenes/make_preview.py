#!/usr/bin/env python3
"""Writes the preview screen's scene data (assets/scenes/ui/Preview.json): the layout of the 3D
preview, its texts (text ids of the language table), its overlays and its bindings to csUIView.
Also writes the stage's backdrop picture (assets/textures/preview_backdrop.png). The 3D stage (camera rig, pitch pivot, lights, floor shadow) is the screen's child "Stage3D":
under the interface, which survives scene loads, and hidden with the screen, so that its
camera draws only while the preview is shown. Its objects have no UI rectangle; the interface
never moves them.

    tools/scenes/make_preview.py [OUT_FILE]
"""
import json
import os
import struct
import sys
import zlib

ROOT = "@UI/Portrait/View"
INK = [0.1, 0.11, 0.14, 1]
GREY = [0.42, 0.45, 0.52, 1]
BLUE = [0.16, 0.42, 1.0, 1]
WHITE = [1, 1, 1, 1]
PILL = {"texture": "sprites/pill.png", "border": [31, 31, 31, 31]}
PANEL = {"texture": "sprites/panel.png", "border": [44, 44, 44, 44]}
FIELD = {"texture": "sprites/field.png", "border": [18, 18, 18, 18]}


def rect(amin, amax, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0)):
    return {"type": "UIRect", "fields": {"anchorMin": list(amin), "anchorMax": list(amax),
                                         "pivot": list(pivot), "anchoredPosition": list(pos),
                                         "sizeDelta": list(size)}}


def fill():
    return rect((0, 0), (1, 1))


def top(pos_y, size, x=0, pivot=(0.5, 1)):
    """Anchored at the parent's top centre."""
    return rect((0.5, 1), (0.5, 1), pivot, (x, pos_y), size)


def image(color, sprite=None, raycast=False, sliced=False, **extra):
    f = {"color": color, "raycastTarget": raycast}
    if sprite is not None:
        f["sprite"] = sprite
    if sliced:
        f["type"] = "Sliced"
    f.update(extra)
    return {"type": "Image", "fields": f}


def text(size, color=INK, align="MiddleLeft", bold=False, **extra):
    f = {"fontSize": size, "color": color, "alignment": align, "bold": bold}
    f.update(extra)
    return {"type": "Text", "fields": f}


def local(i):
    return {"type": "csLocal", "fields": {"iIndex": i}}


def obj(name, *components, children=(), active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def button(call):
    return {"type": "Button", "fields": {"onClick": [{"target": ROOT, "call": call}]}}


def label(name, r, i, size, **kw):
    return obj(name, r, text(size, **kw), local(i))


# --- header: close, title, help ---
header = obj(
    "Header", rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 150)), image(WHITE, raycast=True),
    children=[
        obj("Close", rect((0, 0.5), (0, 0.5), (0.5, 0.5), (80, 0), (112, 112)),
            image([0, 0, 0, 0], raycast=True), button("ButtonClose"),
            children=[obj("Icon", rect((0.5, 0.5), (0.5, 0.5), size=(60, 60)),
                          image(INK, "sprites/chevron_left.png"))]),
        label("Title", rect((0, 0), (1, 1), size=(-340, 0)), 64, 46, align="MiddleCenter",
              bold=True),
        obj("Help", rect((1, 0.5), (1, 0.5), (1, 0.5), (-28, 0), (200, 88)),
            image([0.93, 0.94, 0.96, 1], PILL, raycast=True, sliced=True), button("ButtonHelp"),
            children=[label("Label", fill(), 70, 32, align="MiddleCenter", bold=True,
                            horizontalOverflow="Overflow")]),
    ])

# --- stage: the render view and its hint ---
STAGE_TOP, STAGE_H = -150, 1240
stage = obj(
    "Stage", rect((0, 1), (1, 1), (0.5, 1), (0, STAGE_TOP), (0, STAGE_H)),
    image(WHITE, "textures/preview_backdrop.png"),
    children=[
        obj("Render", fill(),
            {"type": "RawImage", "fields": {"texture": "textures/preview_target.png"}},
            {"type": "csUIMultiMove"}),
        obj("Hint", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 90), (900, 96)),
            image([0.06, 0.07, 0.1, 0.72], PILL, sliced=True),
            children=[
                obj("Icon", rect((0, 0.5), (0, 0.5), pos=(64, 0), size=(52, 52)),
                    image(WHITE, "sprites/swipe.png")),
                label("Text", rect((0, 0), (1, 1), pos=(40, 0), size=(-150, 0)), 71, 32,
                      color=WHITE, align="MiddleCenter"),
            ]),
    ])


# --- information card: name, dimensions, the two dropdowns ---
def dropdown(name, x, caption_path, label_id, listener):
    dd = {"type": "Dropdown", "fields": {
        "captionText": caption_path, "itemHeight": 120, "itemFontSize": 38,
        "listSprite": FIELD, "listColor": WHITE, "itemColor": [1, 1, 1, 0],
        "itemSelectedColor": [0.9, 0.93, 1, 1], "itemTextColor": INK}}
    if listener:
        dd["fields"]["onValueChanged"] = [{"target": ROOT, "call": listener}]
    return obj(name, rect((0, 0), (0, 0), (0, 0), (x, 40), (440, 190)), children=[
        label("Label", rect((0, 1), (1, 1), (0.5, 1), (8, 0), (-16, 50)), label_id, 30,
              color=GREY, bold=True),
        obj("Dropdown", rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, 120)),
            image([0.945, 0.95, 0.965, 1], FIELD, raycast=True, sliced=True), dd, children=[
                obj("Caption", rect((0, 0), (1, 1), pos=(-26, 0), size=(-100, 0)),
                    text(36, bold=False, horizontalOverflow="Overflow")),
                obj("Arrow", rect((1, 0.5), (1, 0.5), pos=(-52, 0), size=(52, 52)),
                    image(GREY, "sprites/chevron_down.png")),
            ]),
    ])


info = obj(
    "Info", rect((0, 1), (1, 1), (0.5, 1), (0, STAGE_TOP - STAGE_H + 30), (-60, 620)),
    image(WHITE, PANEL, raycast=True, sliced=True),
    children=[
        obj("Name", top(-44, (900, 64)), text(44, bold=True)),
        label("DimensionsLabel", top(-120, (900, 44)), 67, 28, color=GREY, bold=True),
        obj("Dimensions", top(-166, (900, 170)),
            text(30, color=[0.2, 0.22, 0.27, 1], align="UpperLeft", lineSpacing=1.15)),
        dropdown("Size", 50, ROOT + "/Info/Size/Dropdown/Caption", 65, "SetSize"),
        dropdown("Type", 530, ROOT + "/Info/Type/Dropdown/Caption", 66, None),
    ])

into_ar = obj(
    "IntoAR", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 70), (960, 150)),
    image(BLUE, PILL, raycast=True, sliced=True), button("ButtonIntoAR"),
    children=[label("Label", fill(), 68, 44, color=WHITE, align="MiddleCenter", bold=True)])

# --- download overlay: over everything but the header, whose close button stays usable ---
download = obj(
    "Download", rect((0, 0), (1, 1), (0.5, 1), (0, -150), (0, -150)),
    image([0.96, 0.965, 0.973, 1], raycast=True),
    children=[obj("Panel", rect((0.5, 0.5), (0.5, 0.5), pos=(0, 80), size=(900, 620)),
                  image(WHITE, PANEL, raycast=True, sliced=True), children=[
        label("Title", top(-70, (800, 70)), 79, 44, align="MiddleCenter", bold=True),
        label("Body", top(-160, (780, 110)), 80, 32, color=GREY, align="MiddleCenter"),
        obj("Percent", top(-300, (780, 96)), text(72, color=BLUE, align="MiddleCenter",
                                                  bold=True)),
        obj("Track", top(-420, (760, 28)), image([0.9, 0.92, 0.95, 1], PILL, sliced=True),
            children=[obj("Bar", fill(), image(BLUE, "sprites/square.png", type="Filled",
                                               fillMethod="Horizontal", fillAmount=0))]),
        label("Network", top(-490, (780, 80)), 81, 28, color=GREY, align="MiddleCenter"),
    ])])


# --- help panel ---
def help_item(i, y, text_id, glyph):
    return obj("Item%d" % i, top(y, (800, 150)), children=[
        obj("Icon", rect((0, 0.5), (0, 0.5), pos=(52, 0), size=(104, 104)),
            image([0.91, 0.94, 1.0, 1], "sprites/circle.png"),
            children=[obj("Glyph", rect((0.5, 0.5), (0.5, 0.5), size=(56, 56)),
                          image(BLUE, glyph))]),
        label("Text", rect((0, 0), (1, 1), pos=(70, 0), size=(-140, 0)), text_id, 32),
    ])


# Below the header, like the download overlay, whose progress it never hides (the overlay
# lies over it): the close and help buttons stay usable all the time.
help_panel = obj(
    "Help", rect((0, 0), (1, 1), (0.5, 1), (0, -150), (0, -150)),
    image([0.04, 0.05, 0.09, 0.62], raycast=True), active=False,
    children=[obj("Panel", rect((0.5, 0.5), (0.5, 0.5), pos=(0, -20), size=(940, 1380)),
                  image(WHITE, PANEL, raycast=True, sliced=True), children=[
        label("Title", top(-70, (820, 80)), 72, 50, align="MiddleCenter", bold=True),
        help_item(0, -190, 73, "sprites/tab.png"),
        help_item(1, -360, 74, "sprites/choice_on.png"),
        help_item(2, -530, 75, "sprites/swipe.png"),
        help_item(3, -700, 76, "sprites/ring.png"),
        help_item(4, -870, 77, "sprites/external.png"),
        obj("Close", rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 70), (760, 140)),
            image(BLUE, PILL, raycast=True, sliced=True), button("ButtonHelpClose"),
            children=[label("Label", fill(), 78, 42, color=WHITE, align="MiddleCenter",
                            bold=True)]),
    ])])

stage3d = {
    "name": "Stage3D",
    "note": ("The preview's stage, drawn by its camera into the texture that the render view "
             "shows. The pitch pivot sits at the origin of the camera's parent space and the "
             "model instance goes under it facing +z, its forward axis. The camera rig is "
             "turned half a turn about y, so that the camera at its rest position (0, 0, -10) "
             "in the rig's space stands at z = +10 and looks along -z at the screen side of "
             "the model."),
    "children": [
        {"name": "CameraRig", "transform": {"rotation": [0, 180, 0]}, "children": [
            {"name": "Camera", "transform": {"position": [0, 0, -10]}, "components": [
                {"type": "Camera", "fields": {
                    "fieldOfView": 18, "nearClipPlane": 5, "farClipPlane": 20,
                    "renderToTexture": True, "targetWidth": 1080, "targetHeight": STAGE_H,
                    "targetTexture": "textures/preview_target.png"}}]}]},
        {"name": "Pivot"},
        # Product-shot lighting: a warm key from above the camera's left, a cool fill from its
        # right, a soft ambient; a contact shadow on the floor under a set on its stand.
        {"name": "KeyLight", "transform": {"rotation": [48, 222, 0]}, "components": [
            {"type": "Light", "fields": {"color": [1.0, 0.97, 0.92], "intensity": 1.0}}]},
        {"name": "FillLight", "transform": {"rotation": [9, 135, 0]}, "components": [
            {"type": "Light", "fields": {"color": [0.85, 0.9, 1.0], "intensity": 0.35}}]},
        {"name": "Ambient", "components": [
            {"type": "Light", "fields": {"type": "Ambient", "color": [0.3, 0.31, 0.34]}}]},
        {"name": "FloorShadow", "components": [
            {"type": "FloorShadow", "fields": {"target": ROOT + "/Stage3D/Pivot",
                                               "requireChild": "Stand", "opacity": 0.55,
                                               "margin": 0.12}}]},
    ]}

view = obj(
    "View", fill(), image([0.96, 0.965, 0.973, 1], raycast=True),
    {"type": "csUIView", "fields": {
        "objHelp_0": ROOT + "/Stage/Hint",
        "objHelp_1": ROOT + "/Help",
        "textName": ROOT + "/Info/Name",
        "textSize": ROOT + "/Info/Dimensions",
        "dropdownSize": ROOT + "/Info/Size/Dropdown",
        "dropdownType": ROOT + "/Info/Type/Dropdown",
        "csUIMultiMove": ROOT + "/Stage/Render",
        "fMoveSpeed": 0.0015, "fRotSpeed": 0.25, "fZoomMin": 5, "fZoomMax": 18,
        "fZoomSpeed": 0.02, "fRotLimit": 65,
        "rectRender": ROOT + "/Stage/Render",
        "rawRender": ROOT + "/Stage/Render",
        "trRotX": ROOT + "/Stage3D/Pivot",
        "camRender": ROOT + "/Stage3D/CameraRig/Camera",
        "objDownload": ROOT + "/Download",
        "imageDownloadProgress": ROOT + "/Download/Panel/Track/Bar",
        "textDownloadProgress": ROOT + "/Download/Panel/Percent",
    }},
    active=False,
    children=[stage3d, stage, info, into_ar, header, help_panel, download])


def dump(o, indent=0):
    """One component per line, as the other screens' files are written."""
    pad = " " * indent
    lines = [pad + "{"]
    keys = list(o.keys())
    for n, k in enumerate(keys):
        comma = "," if n < len(keys) - 1 else ""
        v = o[k]
        if k == "components":
            lines.append(pad + '  "components": [')
            for m, c in enumerate(v):
                lines.append(pad + "    " + json.dumps(c, ensure_ascii=False) +
                             ("," if m < len(v) - 1 else ""))
            lines.append(pad + "  ]" + comma)
        elif k == "children":
            lines.append(pad + '  "children": [')
            for m, c in enumerate(v):
                sub = dump(c, indent + 4)
                if m < len(v) - 1:
                    sub[-1] += ","
                lines.extend(sub)
            lines.append(pad + "  ]" + comma)
        else:
            lines.append(pad + "  " + json.dumps(k) + ": " + json.dumps(v, ensure_ascii=False) +
                         comma)
    lines.append(pad + "}")
    return lines


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def backdrop(x, y, w=256, h=256):
    """A photo studio's sweep: a wall that lightens toward a soft horizon, a floor below it,
    and a pool of light behind the set."""
    v = y / (h - 1)
    horizon = 0.66
    wall = (0.80, 0.815, 0.84)
    haze = (0.95, 0.955, 0.965)
    floor = (0.875, 0.885, 0.90)
    if v < horizon:
        t = (v / horizon) ** 1.6
        c = [a + (b - a) * t for a, b in zip(wall, haze)]
    else:
        t = min(1.0, (v - horizon) / 0.1)
        c = [a + (b - a) * t for a, b in zip(haze, floor)]
    dx, dy = (x / (w - 1) - 0.5) / 0.55, (v - 0.45) / 0.45
    pool = max(0.0, 1.0 - (dx * dx + dy * dy)) ** 2 * 0.06
    return bytes(min(255, int(round((ch + pool) * 255))) for ch in c)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(here, "..", "..", "assets")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(assets, "scenes", "ui",
                                                             "Preview.json")
    body = dump(view, 2)
    with open(out, "w", encoding="utf-8") as f:
        f.write("{\n  \"object\":\n" + "\n".join(body) + "\n}\n")
    write_png(os.path.join(assets, "textures", "preview_backdrop.png"), 256, 256, backdrop)


if __name__ == "__main__":
    main()
