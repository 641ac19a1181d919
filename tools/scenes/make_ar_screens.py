#!/usr/bin/env python3
"""Writes the AR screen's scene data: the portrait and the landscape instance
(assets/scenes/ui/ARPortrait.json, ARLandscape.json) and the size button template
(assets/scenes/templates/SizeButton.json). Both instances have the same elements, named the
same, laid out for their orientation; writing them from one description keeps them in step.

    tools/scenes/make_ar_screens.py [ASSETS_DIR]

Element names that code and tests rely on: "BackInput" (the camera view that takes taps),
"Touch" (the gesture area), "ScanGuide/Guide0..3", "Help/Panel/Stand|Wall", "Tip",
"Capture", "Bottom/Sizes/Grid".
"""
import json
import os
import sys

WHITE = [1, 1, 1, 1]
INK = [0.1, 0.11, 0.14, 1]
MUTED = [0.42, 0.45, 0.52, 1]
BLUE = [0.16, 0.42, 1.0, 1]
PALE_BLUE = [0.91, 0.94, 1.0, 1]
SHADE = [0.03, 0.04, 0.07, 0.55]
DIM = [0.04, 0.05, 0.09, 0.62]
CLEAR = [0, 0, 0, 0]


def rect(amin, amax, pivot=(0.5, 0.5), pos=(0, 0), size=(0, 0)):
    return {"type": "UIRect", "fields": {"anchorMin": list(amin), "anchorMax": list(amax),
                                         "pivot": list(pivot), "anchoredPosition": list(pos),
                                         "sizeDelta": list(size)}}


def full():
    return rect((0, 0), (1, 1))


def image(color, sprite=None, border=None, raycast=False):
    f = {"color": color, "raycastTarget": raycast}
    if sprite and border:
        f["sprite"] = {"texture": sprite, "border": [border] * 4}
        f["type"] = "Sliced"
    elif sprite:
        f["sprite"] = sprite
    return {"type": "Image", "fields": f}


def text(size, color=WHITE, align="MiddleLeft", bold=False, overflow=None):
    f = {"fontSize": size, "color": color, "alignment": align, "bold": bold}
    if overflow:
        f["verticalOverflow"] = overflow
    return {"type": "Text", "fields": f}


def local(i):
    return {"type": "csLocal", "fields": {"iIndex": i}}


def obj(name, components, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = components
    if children:
        o["children"] = children
    return o


class Screen:
    def __init__(self, root):
        self.root = root  # "@UI/Portrait/Show"

    def call(self, op, *args):
        c = {"target": self.root, "call": op}
        if args:
            c["args"] = list(args)
        return {"type": "Button", "fields": {"onClick": [c]}}

    def round_button(self, name, icon, op, anchor, pos, size=112):
        return obj(name, [rect(anchor, anchor, (0.5, 0.5), pos, (size, size)),
                          image([0.02, 0.03, 0.06, 0.5], "sprites/circle.png", raycast=True),
                          self.call(op)],
                   [obj("Icon", [rect((0.5, 0.5), (0.5, 0.5), size=(size * 0.5, size * 0.5)),
                                 image(WHITE, "sprites/ar/icon_%s.png" % icon)])])

    def pill_button(self, name, icon, label_id, op, anchor, pivot, pos, size):
        w, h = size
        return obj(name, [rect(anchor, anchor, pivot, pos, size),
                          image([1, 1, 1, 0.94], "sprites/pill.png", 31, raycast=True),
                          self.call(op)],
                   [obj("Icon", [rect((0, 0.5), (0, 0.5), (0.5, 0.5), (h * 0.45, 0),
                                      (h * 0.42, h * 0.42)),
                                 image(BLUE, "sprites/ar/icon_%s.png" % icon)]),
                    obj("Label", [rect((0, 0), (1, 1), (0, 0.5), (h * 0.8, 0), (-h * 0.8 - 16, 0)),
                                  text(26, INK, "MiddleCenter", True), local(label_id)])])

    def primary_button(self, name, label_id, op, anchor, pivot, pos, size):
        return obj(name, [rect(anchor, anchor, pivot, pos, size),
                          image(BLUE, "sprites/pill.png", 31, raycast=True), self.call(op)],
                   [obj("Label", [full(), text(40, WHITE, "MiddleCenter", True),
                                  local(label_id)])])


def item(name, icon, text_id, y, width, height=130, font=34, icon_size=96):
    return obj(name, [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, y), (width, height))], [
        obj("Icon", [rect((0, 0.5), (0, 0.5), (0.5, 0.5), (icon_size / 2, 0),
                          (icon_size, icon_size)),
                     image(PALE_BLUE, "sprites/circle.png")],
            [obj("Glyph", [rect((0.5, 0.5), (0.5, 0.5), size=(icon_size * 0.55, icon_size * 0.55)),
                           image(BLUE, "sprites/ar/icon_%s.png" % icon)])]),
        obj("Text", [rect((0, 0), (1, 1), (0.5, 0.5), ((icon_size + 36) / 2, 0),
                          (-(icon_size + 36), 0)),
                     text(font, INK, "MiddleLeft"), local(text_id)])])


GUIDES = [  # picture, text id
    ("guide_start", 88), ("guide_scan", 89), ("guide_miss", 92), ("guide_tap", 93)]
HELP_STAND = [("scan", 107), ("tap", 108), ("drag", 109), ("turn", 110), ("size", 114),
              ("shutter", 115)]
HELP_WALL = [("scan", 111), ("tap", 112), ("drag", 113), ("size", 114), ("shutter", 115)]
TIPS = [("light", 118), ("texture", 119), ("distance", 120), ("scan", 121), ("reset", 122),
        ("size", 123)]


def build(portrait):
    root = "@UI/Portrait/Show" if portrait else "@UI/Landscape/Show"
    s = Screen(root)
    W = 1080 if portrait else 2340

    # --- camera view, touch area ---
    backdrop = obj("Backdrop", [full(), image([0, 0, 0, 1])])
    back_input = obj("BackInput", [full(), image(CLEAR, raycast=True)])
    touch = obj("Touch", [full(), image(CLEAR, raycast=True), {"type": "csUIMultiMove"}],
                active=False)

    # --- top bar: close, model and installation, reset, tips, help ---
    top_h = 190 if portrait else 150
    top = obj("Top", [rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, top_h)), image(SHADE, raycast=True)], [
        s.round_button("Close", "close", "ButtonClose", (0, 0.5), (86, 0)),
        obj("Info", [rect((0, 0), (1, 1), (0, 0.5), (170, 0), (-170 - 3 * 130 - 30, 0))], [
            obj("Model", [rect((0, 0.5), (1, 0.5), (0, 0), (0, 0), (0, 70)),
                          text(58, WHITE, "LowerLeft", True)]),
            obj("Type", [rect((0, 0.5), (1, 0.5), (0, 1), (0, -4), (0, 50)),
                         text(34, [0.86, 0.89, 0.95, 1], "UpperLeft")]),
        ]),
        s.round_button("Reset", "reset", "ButtonReset", (1, 0.5), (-86 - 2 * 130, 0)),
        s.round_button("TipButton", "tip", "ButtonTip", (1, 0.5), (-86 - 130, 0)),
        s.round_button("HelpButton", "help", "ButtonHelp", (1, 0.5), (-86, 0)),
    ])

    # --- bottom: sizes, the ways out, the shutter ---
    n_max_w = 800 if portrait else 6 * 124
    if portrait:
        bottom_h = 470
        sizes = obj("Sizes", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -28), (n_max_w + 200, 150))], [
            obj("Label", [rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 50)),
                          text(30, [0.86, 0.89, 0.95, 1], "MiddleCenter", True), local(97)]),
            obj("Grid", [rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 0), (n_max_w, 86)),
                         {"type": "GridLayoutGroup", "fields": {
                             "cellSize": [145, 80], "spacing": [0, 0], "childAlignment": "MiddleCenter",
                             "constraint": "FixedRowCount", "constraintCount": 1}}]),
        ])
        ways = [
            s.pill_button("ChangeModel", "model", 99, "ButtonChangeModel", (0, 0), (0, 0),
                          (16, 60), (430, 110)),
            s.pill_button("ChangeType", "type", 100, "ButtonChangeType", (1, 0), (1, 0),
                          (-16, 60), (430, 110)),
        ]
    else:
        bottom_h = 200
        sizes = obj("Sizes", [rect((1, 0.5), (1, 0.5), (1, 0.5), (-40, 0), (n_max_w + 40, 170))], [
            obj("Label", [rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 50)),
                          text(30, [0.86, 0.89, 0.95, 1], "MiddleCenter", True), local(97)]),
            obj("Grid", [rect((0.5, 0), (0.5, 0), (0.5, 0), (0, 14), (n_max_w, 86)),
                         {"type": "GridLayoutGroup", "fields": {
                             "cellSize": [124, 80], "spacing": [0, 0], "childAlignment": "MiddleCenter",
                             "constraint": "FixedRowCount", "constraintCount": 1}}]),
        ])
        ways = [
            s.pill_button("ChangeModel", "model", 99, "ButtonChangeModel", (0, 0.5), (0, 0.5),
                          (40, 0), (460, 110)),
            s.pill_button("ChangeType", "type", 100, "ButtonChangeType", (0, 0.5), (0, 0.5),
                          (520, 0), (460, 110)),
        ]
    bottom = obj("Bottom", [rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, bottom_h)),
                            image(SHADE, raycast=True)], [sizes] + ways)

    # The screenshot button with the hint that the model can be moved.
    if portrait:
        shutter_anchor, shutter_pos = (0.5, 0), (0, 115)
        hint_anchor, hint_pos = (0.5, 0), (0, bottom_h + 40)
    else:
        # Under the top bar: a set on the floor stands in the lower half of a landscape view.
        shutter_anchor, shutter_pos = (1, 0.5), (-150, 0)
        hint_anchor, hint_pos = (0.5, 1), (0, -top_h - 24)
    capture = obj("Capture", [full()], [
        obj("Shutter", [rect(shutter_anchor, shutter_anchor, (0.5, 0.5), shutter_pos, (160, 160)),
                        image(WHITE, "sprites/ar/icon_shutter.png", raycast=True),
                        s.call("ButtonScreenshot")]),
        obj("Hint", [rect(hint_anchor, hint_anchor, hint_anchor, hint_pos,
                          (900 if portrait else 1100, 84)),
                     image(SHADE, "sprites/pill.png", 31)], [
            obj("Text", [rect((0, 0), (1, 1), size=(-60, 0)), text(30, WHITE, "MiddleCenter"),
                         local(125)])]),
    ], active=False)

    # --- scan guide: one card per state code, taps pass through to the camera view ---
    pages = []
    for i, (pic, tid) in enumerate(GUIDES):
        if portrait:
            card = [rect((0.5, 0), (0.5, 0), (0.5, 0), (0, bottom_h + 60), (900, 400)),
                    image(SHADE, "sprites/panel.png", 44)]
            parts = [obj("Picture", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -30), (300, 200)),
                                     image(WHITE, "sprites/ar/%s.png" % pic)]),
                     obj("Text", [rect((0, 0), (1, 0), (0.5, 0), (0, 30), (-80, 140)),
                                  text(38, WHITE, "MiddleCenter", True), local(tid)])]
        else:
            card = [rect((0.5, 0), (0.5, 0), (0.5, 0), (0, bottom_h + 40), (1240, 250)),
                    image(SHADE, "sprites/panel.png", 44)]
            parts = [obj("Picture", [rect((0, 0.5), (0, 0.5), (0, 0.5), (40, 0), (300, 200)),
                                     image(WHITE, "sprites/ar/%s.png" % pic)]),
                     obj("Text", [rect((0, 0), (1, 1), (0, 0.5), (380, 0), (-420, 0)),
                                  text(38, WHITE, "MiddleLeft", True), local(tid)])]
        pages.append(obj("Guide%d" % i, card, parts, active=False))
    guide = obj("ScanGuide", [full()], pages)

    # --- help: one page per installation type ---
    def help_page(name, picture, items, active):
        if portrait:
            kids = [obj("Picture", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -160), (300, 200)),
                                    image(BLUE, "sprites/ar/%s.png" % picture)])]
            kids += [item("Item%d" % k, icon, tid, -390 - 150 * k, 800)
                     for k, (icon, tid) in enumerate(items)]
        else:
            kids = [obj("Picture", [rect((0, 1), (0, 1), (0, 1), (60, -170), (360, 240)),
                                    image(BLUE, "sprites/ar/%s.png" % picture)])]
            kids += [obj("Items", [rect((0, 1), (1, 1), (0, 1), (470, -180), (-530, 0))],
                         [item("Item%d" % k, icon, tid, -100 * k, 900, 100, 32, 80)
                          for k, (icon, tid) in enumerate(items)])]
        return obj(name, [full()], kids, active=active)

    panel_size = (940, 1560) if portrait else (1500, 940)
    help_panel = obj("Help", [full(), image(DIM, raycast=True)], [
        obj("Panel", [rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), panel_size),
                      image(WHITE, "sprites/panel.png", 44, raycast=True)], [
            obj("Title", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -56), (840, 80)),
                          text(50, INK, "MiddleCenter", True), local(106)]),
            help_page("Stand", "help_stand", HELP_STAND, True),
            help_page("Wall", "help_wall", HELP_WALL, False),
            s.primary_button("Close", 116, "ButtonHelpClose", (0.5, 0), (0.5, 0), (0, 50),
                             (760, 116)),
        ])], active=False)

    # --- tips: a scrolling list ---
    tip_size = (940, 1400) if portrait else (1400, 940)
    step = 150 if portrait else 120
    viewport_h = 1000 if portrait else 560
    tip_items = [item("Item%d" % k, icon, tid, -step * k, tip_size[0] - 140, step, 34, 96 if portrait else 84)
                 for k, (icon, tid) in enumerate(TIPS)]
    tip_path = root + "/Tip/Panel/Scroll"
    tip = obj("Tip", [full(), image(DIM, raycast=True)], [
        obj("Panel", [rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), tip_size),
                      image(WHITE, "sprites/panel.png", 44, raycast=True)], [
            obj("Title", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -56), (tip_size[0] - 100, 80)),
                          text(50, INK, "MiddleCenter", True), local(117)]),
            obj("Scroll", [rect((0.5, 1), (0.5, 1), (0.5, 1), (0, -170), (tip_size[0] - 100, viewport_h)),
                           image(CLEAR, raycast=True),
                           {"type": "ScrollRect", "fields": {
                               "content": tip_path + "/Content", "viewport": tip_path,
                               "horizontal": False, "vertical": True}},
                           {"type": "RectMask2D"}], [
                obj("Content", [rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, step * len(TIPS) + 20))],
                    tip_items)]),
            s.primary_button("Close", 124, "ButtonTipClose", (0.5, 0), (0.5, 0), (0, 50),
                             (760, 116)),
        ])], active=False)

    show = {
        "type": "csUIShow",
        "fields": {
            "imageBack": root + "/Backdrop",
            "objHelp": root + "/Help",
            "listHelpSub": [root + "/Help/Panel/Stand", root + "/Help/Panel/Wall"],
            "objScanGuide": root + "/ScanGuide",
            "listScanGuideSub": [root + "/ScanGuide/Guide%d" % i for i in range(4)],
            "objButtonCapture": root + "/Capture",
            "textModel": root + "/Top/Info/Model",
            "textInstallType": root + "/Top/Info/Type",
            "gridTvSize": root + "/Bottom/Sizes/Grid",
            "preButton": "templates/SizeButton.json",
            "csUIMultiMove": root + "/Touch",
            "fMoveSpeed": 0.001,
            "fRotSpeed": 0.15,
            "objTip": root + "/Tip",
            "scrollTip": tip_path,
            "iOrinetation": 0 if portrait else 1,
        },
    }
    return {"object": obj("Show", [full(), show],
                          [backdrop, back_input, touch, guide, top, bottom, capture, help_panel,
                           tip], active=False)}


def size_button():
    return {"template": obj("SizeButton", [
        rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (145, 80)),
        image(CLEAR, raycast=True),
        {"type": "Button", "fields": {"transition": "None"}},
        {"type": "csUIButtonChoice", "fields": {
            "buttonThis": "@SizeButton", "textInner": "@SizeButton/Back/Label",
            "imageBack": "@SizeButton/Back",
            "listBack": [{"texture": "sprites/choice_off.png", "border": [18, 18, 18, 18]},
                         {"texture": "sprites/choice_on.png", "border": [18, 18, 18, 18]}]}},
    ], [obj("Back", [rect((0, 0), (1, 1), size=(-12, -8)),
                     image(WHITE, "sprites/choice_off.png", 18)],
            [obj("Label", [full(), text(36, INK, "MiddleCenter", True)])])])}


def write(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "assets")
    write(os.path.join(assets, "scenes", "ui", "ARPortrait.json"), build(True))
    write(os.path.join(assets, "scenes", "ui", "ARLandscape.json"), build(False))
    write(os.path.join(assets, "scenes", "templates", "SizeButton.json"), size_button())


if __name__ == "__main__":
    main()
