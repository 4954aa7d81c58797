#!/usr/bin/env python3
"""Writes the player's pause book: the template content/templates/PauseBook.json (the book
model, its nine pages as world-space canvas panels, the HUD canvas and panel template, the
fade panel), the first-start sign template, the book's pictures (content/textures/book/) and
its sounds (content/audio/book_*.wav). The book's "open" and "close" animations come from
scripts/make_animation_clips.py (they swing the model's "Hinge").

Everything is generated, so running this again gives the same files.

    python3 scripts/make_pause_book.py [--content content]
"""

import argparse
import json
import math
import os
import random
import struct
import wave
import zlib

UI_LAYER = 5

# [SECTION] Rotations (the engine's conventions: Euler turns z, then x, then y; (x, y, z, w))


def q_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def q_axis(axis, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def q_euler(x, y, z):
    return q_mul(q_axis((0, 1, 0), y), q_mul(q_axis((1, 0, 0), x), q_axis((0, 0, 1), z)))


def q_inv(q):
    return (-q[0], -q[1], -q[2], q[3])


def q_list(q):
    return [round(c, 6) for c in q]


# [SECTION] Object helpers


def obj(name, components=None, children=None, oid=None, position=None, rotation=None, scale=None,
        active=None, layer=UI_LAYER):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if active is not None:
        o["active"] = active
    if layer is not None:
        o["layer"] = layer
    if position is not None:
        o["position"] = position
    if rotation is not None:
        o["rotation"] = rotation
    if scale is not None:
        o["scale"] = scale
    o["components"] = components or []
    if children:
        o["children"] = children
    return o


def rect(size, pos=(0, 0), anchor_min=(0.5, 0.5), anchor_max=(0.5, 0.5), pivot=None):
    r = {"type": "RectTransform", "m_sizeDelta": list(size), "m_anchoredPosition": list(pos),
         "m_anchorMin": list(anchor_min), "m_anchorMax": list(anchor_max)}
    if pivot:
        r["m_pivot"] = list(pivot)
    return r


def fill():
    return rect((0, 0), (0, 0), (0, 0), (1, 1))


def image(color=(1, 1, 1, 1), sprite=None, raycast=True):
    i = {"type": "Image", "m_color": list(color), "m_raycastTarget": raycast}
    if sprite:
        i["m_sprite"] = sprite
    return i


def text(value, size=14, align="MIDDLE_CENTER", color=(0.12, 0.09, 0.06, 1)):
    return {"type": "Text", "m_text": value, "m_fontSize": size, "m_alignment": align,
            "m_color": list(color), "m_raycastTarget": False}


def label(name, value, size=14, align="MIDDLE_CENTER", oid=None, rect_comp=None, color=(0.12, 0.09, 0.06, 1)):
    return obj(name, [rect_comp or fill(), text(value, size, align, color)], oid=oid)


BUTTON_COLOR = (0.93, 0.86, 0.7, 1)


def button(name, caption, handler=None, y=0, x=0, width=200, height=26, argument=None, target=None,
           label_id=None, oid=None, active=None):
    comps = [rect((width, height), (x, y)), image(BUTTON_COLOR), {"type": "Button"}]
    if handler:
        b = {"type": "BookButton", "m_handler": handler}
        if argument is not None:
            b["m_argument"] = argument
        if target:
            b["m_target"] = target
        comps.append(b)
    return obj(name, comps, [label("Label", caption, 13, oid=label_id)], oid=oid, active=active)


def title(value, y=150):
    return obj("Title", [rect((230, 30), (0, y)), text(value, 18)])


def body(value, y=0, height=250, size=12):
    return obj("Body", [rect((226, height), (0, y)), text(value, size, "UPPER_LEFT")])


def half(name, children, active=False):
    return obj(name, [fill()], children, active=active)


def column(buttons, top=120, step=30):
    """Stacks (name, caption, handler, argument) rows downward from top."""
    out = []
    for i, row in enumerate(buttons):
        name, caption, handler = row[0], row[1], row[2]
        argument = row[3] if len(row) > 3 else None
        out.append(button(name, caption, handler, y=top - step * i, argument=argument))
    return out


# [SECTION] Pages (page n is child n - 1 of both panels)

PAGE_W, PAGE_H = 250, 340
BACK = ("Back", "返回", "clickRoot")

WAYPOINTS = [("小屋", "Waypoint Home"), ("池塘", "Waypoint Pond"), ("小卖部", "Waypoint Kiosk"),
             ("厨房", "Waypoint Kitchen"), ("集市", "Waypoint Market")]

KEYBOARD_HELP = ("W A S D：走动\n鼠标：转头\nShift：奔跑  Ctrl：蹲下\nR：挥手  F：跟随\nE / Q：伸出右手 / 左手\n"
                 "鼠标左键：左手抓取，点击菜单\n鼠标右键：右手抓取\nShift + 鼠标键：放下手里的东西\nEsc：打开或合上菜单书")
VR_HELP = ("扳机：抓取\n菜单键：打开或合上菜单书\n触控板：走动或传送\n用激光指向书页并按下扳机来点击")


def pages():
    right, left = [], []
    # 1 ROOT
    right.append(half("Root R", column([
        ("Checklist", "清单", "clickChecklist"), ("Map", "地图", "clickMap"), ("Manual", "手册", "clickManual"),
        ("Controls", "操作", "clickControls"), ("Options", "选项", "clickOptions"),
        ("Calibrate Hands", "校准双手", "clickCalibrateHands"), ("Tutorial", "教程", "clickStartTutorial"),
        ("Save And Quit", "保存并退出", "clickSaveAndQuitGame"), ("Invite", "加入玩家聊天", "clickDiscord")],
        top=135)))
    left.append(half("Root L", [title("Quom", 120), body("照顾你的同伴，探索峡谷。\n\n右边的按钮打开各个页面。", -10, 160, 13)]))
    # 2 KB_CONTROLS
    right.append(half("Keyboard R", [
        title("键盘设置"),
        obj("Sensitivity", [rect((230, 26), (0, 100)), text("鼠标灵敏度", 13)]),
        button("Sensitivity Down", "－", "DecreaseMouseSensitivity", y=70, x=-80, width=50),
        label("Sensitivity Value", "70%", 13, oid="mouseSensitivityText", rect_comp=rect((90, 26), (0, 70))),
        button("Sensitivity Up", "＋", "IncreaseMouseSensitivity", y=70, x=80, width=50),
        button("Switch Scheme", "切换到 VR", "clickSwitchControlScheme", y=20),
        button("Back", "返回", "clickRoot", y=-10)]))
    left.append(half("Keyboard L", [title("键盘操作"), body(KEYBOARD_HELP, -20)]))
    # 3 VR_CONTROLS
    right.append(half("VR R", [
        title("VR 设置"),
        button("Trackpad", "Using Trackpad", "clickSwitchVRControlScheme", y=110),
        button("TrackpadPref", "惯用右手", "clickToggleTrackpadPreferences", y=80),
        button("Disable Grab Toggle", "抓取开关打开", "clickToggleDisableGrab", y=50),
        button("Turning requires press", "使用按下转向", "clickTogglePressToTurn", y=20),
        button("Switch Scheme", "切换到键盘", "clickSwitchControlScheme", y=-10),
        button("Calibrate Hands", "校准双手", "clickCalibrateHands", y=-40),
        button("Back", "返回", "clickRoot", y=-70)]))
    left.append(half("VR L", [title("VR 操作"), body(VR_HELP, -20)]))
    # 4 MAP
    right.append(half("Map R", [title("传送")] + [
        button("Go " + caption, caption, "clickWaypoint", y=110 - 30 * i, target=target) for i, (caption, target) in enumerate(WAYPOINTS)]
        + [button("Back", "返回", "clickRoot", y=110 - 30 * len(WAYPOINTS))]))
    left.append(half("Map L", [title("峡谷地图"),
                               obj("Map Picture", [rect((220, 220), (0, -20)), image(sprite="textures/book/map.png", raycast=False)])]))
    # 5 OPTIONS
    right.append(half("Options R", [
        title("选项"),
        # Caption, the two buttons and the value all lie inside the page's 250 units.
        obj("Music Caption", [rect((70, 24), (-80, 118)), text("音乐", 13)]),
        button("Music Down", "－", "clickShiftMusicVolume", y=118, x=-20, width=36, height=24, argument=-0.1),
        label("Music Value", "50%", 13, oid="musicVolumeText", rect_comp=rect((56, 24), (30, 118))),
        button("Music Up", "＋", "clickShiftMusicVolume", y=118, x=80, width=36, height=24, argument=0.1),
        obj("Day Caption", [rect((70, 24), (-80, 90)), text("一天", 13)]),
        button("Day Down", "－", "clickShiftDayNightCycleSpeedIndex", y=90, x=-20, width=36, height=24, argument=-1),
        label("Day Value", "24 分钟", 13, oid="dayNightCycleSpeedText", rect_comp=rect((56, 24), (30, 90))),
        button("Day Up", "＋", "clickShiftDayNightCycleSpeedIndex", y=90, x=80, width=36, height=24, argument=1),
        button("Toggle Quality", "质量", "clickToggleQuality", y=60),
        button("Anti Aliasing", "抗锯齿", "clickCycleAntiAliasing", y=32, label_id="antiAliasingText"),
        button("Toggle Clouds", "关闭云", "clickToggleClouds", y=4),
        button("Mute Music", "音乐静音", "toggleMuteMusic", y=-24),
        button("Daylight", "时间快进", "BETA_increaseDaylight", y=-52),
        button("Back", "返回", "clickRoot", y=-80)]))
    left.append(half("Options L", [title("选项"), body("音量、一天的长度、画面质量和云。\n设置随存档保存。", -10, 160, 13)]))
    # 6 ERROR: the message is child 1
    right.append(half("Error R", [title("错误", 60), obj("Message", [rect((220, 120), (0, -20)), text("", 14)])]))
    left.append(half("Error L", []))
    # 7 CHECKLIST: the paged list's content holds three fixed children, then the rows
    # The game puts ten rows 32 apart below the content's top; the content is drawn at 0.8 so
    # they end above the page label and the back button, and its three fixed children (heading,
    # rule, legend) sit above the first row.
    right.append(half("Checklist R", [
        obj("Checklist Content", [rect((230, 340), (0, 138), pivot=(0.5, 1))], [
            obj("Heading", [rect((230, 26), (0, 24), (0.5, 1), (0.5, 1)), text("目标", 16)]),
            obj("Rule", [rect((200, 2), (0, 8), (0.5, 1), (0.5, 1)), image((0.45, 0.35, 0.2, 1), raycast=False)]),
            obj("Legend", [rect((230, 10), (0, 8), (0.5, 1), (0.5, 1)), text("", 8)]),
        ], oid="checklistContent", scale=[0.8, 0.8, 0.8]),
        button("Checklist Previous", "◀", None, y=-132, x=-90, width=36, height=22, oid="checklistLeft"),
        obj("Checklist Page Label", [rect((120, 22), (0, -132)), text("页数 1/1", 12)], oid="checklistPageText"),
        button("Checklist Next", "▶", None, y=-132, x=90, width=36, height=22, oid="checklistRight"),
        button("Back", "返回", "clickRoot", y=-157, width=120, height=22)]))
    left.append(half("Checklist L", [title("清单"), body("和同伴一起试试这些事情。完成的目标会亮起。", -10, 160, 13)]))
    # 8 CALIBRATE_HANDS
    right.append(half("Calibrate R", [
        title("校准双手"),
        body("在 VR 中按下握把键：双手停住，出现控制器的虚影。把控制器移到与手对齐的位置，然后松开。", 40, 120, 13),
        button("Respawn", "Respawn Companion", "clickRespawnWendrel", y=-60, width=230, label_id="respawnCompanionText"),
        button("Back", "返回", "clickRoot", y=-100)]))
    left.append(half("Calibrate L", [title("校准")]))
    # 9 MANUAL: child 0 the chapter list, child 1 the page view on both halves
    chapter_buttons = [button("Chapter %d" % (i + 1), "", "clickGoToManualPage", y=-30 * i, width=220, active=False)
                       for i in range(8)]
    right.append(half("Manual R", [
        obj("Chapter List", [fill()], [obj("Chapters", [rect((230, 240), (0, 10))], chapter_buttons, oid="manualButtons")]),
        obj("Page View", [fill()], [
            obj("Right Page Text", [rect((226, 280), (0, 15)), text("", 11, "UPPER_LEFT")], oid="rightPageText"),
            button("Chapters", "目录", "clickManual", y=-150, x=62, width=100)], active=False),
        button("Back", "返回", "clickRoot", y=-150, x=-62, width=100)]))
    left.append(half("Manual L", [
        obj("Chapter Title", [fill()], [title("手册"), body("选择一章。", 100, 40, 13)]),
        obj("Page View", [fill()], [
            obj("Left Page Text", [rect((226, 310), (0, 0)), text("", 11, "UPPER_LEFT")], oid="leftPageText")],
            active=False)]))
    return right, left


# [SECTION] The book


def mesh(name, position, scale, color, children=None, rotation=None):
    comps = [{"type": "MeshFilter", "m_mesh": "Cube"},
             {"type": "MeshRenderer", "m_materials": [{"m_name": name, "m_shader": "Lit", "m_color": color}]}]
    return obj(name, comps, children, position=position, scale=scale, rotation=rotation)


def book():
    # Pages face the book's +z (the player); the panels' own +z points into the book.
    facing = q_euler(0, 180, 0)
    right_pose = q_mul(facing, q_inv(q_euler(180, 90, 90)))  # carries rightPageRootPanel
    left_pose = q_mul(facing, q_inv(q_euler(0, 90, 90)))     # carries leftPageRootPanel
    w, h = 0.25, 0.34
    model = obj("Model", [], [
        mesh("Spine", [0, 0, -0.012], [0.03, h + 0.03, 0.02], [0.35, 0.16, 0.1]),
        mesh("Right Cover", [-0.135, 0, -0.012], [0.27, h + 0.03, 0.008], [0.45, 0.2, 0.12]),
        mesh("Right Leaves", [-0.128, 0, -0.003], [w, h, 0.01], [0.96, 0.93, 0.85]),
        obj("UI_pageL", [], oid="pageL", position=[-0.128, 0, 0.0025], rotation=q_list(right_pose)),
        obj("Hinge", [], [
            mesh("Left Cover", [0.135, 0, -0.023], [0.27, h + 0.03, 0.008], [0.45, 0.2, 0.12]),
            mesh("Left Leaves", [0.128, 0, -0.014], [w, h, 0.01], [0.96, 0.93, 0.85]),
            obj("UI_pageR", [], oid="pageR", position=[0.128, 0, -0.0085], rotation=q_list(left_pose)),
        ], oid="hinge", position=[0, 0, 0.011]),
    ], oid="model", position=[0, 1300, 0], rotation=[0, 180, 0], scale=[1000, 1000, 1000])
    right, left = pages()
    panel_scale = [0.001, 0.001, 0.001]
    right_panel = obj("Right Page Panel", [rect((PAGE_W, PAGE_H))], right, oid="rightPanel", scale=panel_scale)
    left_panel = obj("Left Page Panel", [rect((PAGE_W, PAGE_H))], left, oid="leftPanel", scale=panel_scale)

    def beginner(name, oid, help_text):
        # A child of the canvas's rectangle: placed by its anchored position from the book's middle.
        # Inside the open book's 340 units of height, whose middle is the canvas's.
        return obj(name, [rect((440, 310), (0, 0)), image((0.98, 0.95, 0.86, 1))], [
            obj("Heading", [rect((400, 30), (0, 133)), text("欢迎！", 20)]),
            obj("Body", [rect((400, 220), (0, 8)), text(help_text, 14, "UPPER_LEFT")]),
            button("Close", "知道了", "closePanel", y=-130, width=140),
        ], oid=oid, active=False, position=[0, 0, -60])

    # The canvas works in millimetres and faces away from the player, as every world canvas
    # does, so the later graphics of a page stack toward the reader; the model inside turns back.
    # Its rectangle covers the open book (the model sits 1300 above the root), so the VR laser's
    # physics ray finds the canvas's trigger box there.
    canvas = obj("Pages Canvas", [
        rect((600, 440), pivot=(0.5, -(1300 - 220) / 440)),
        {"type": "Canvas", "m_renderMode": "WORLD_SPACE", "m_collider": True},
        {"type": "GraphicRaycaster"},
        {"type": "Animator", "m_controller": "book"},  # scripts/make_animation_clips.py
    ], [model, right_panel, left_panel,
        beginner("Beginner Keyboard", "beginnerKeyboard", "这是你的菜单书。\n\n" + KEYBOARD_HELP),
        beginner("Beginner VR", "beginnerVR", "这是你的菜单书。\n\n" + VR_HELP)],
        oid="pagesCanvas", rotation=[0, 180, 0], scale=[0.001, 0.001, 0.001])
    return obj("Book", [], [canvas], oid="book")


def hud():
    canvas = obj("HUD Canvas", [rect((800, 800)), {"type": "Canvas", "m_renderMode": "WORLD_SPACE", "m_sortingOrder": 10}],
                 oid="hudCanvas", scale=[0.001, 0.001, 0.001])
    panel = obj("HUD Panel", [rect((440, 36)), image(sprite="textures/book/frame_hint.png", raycast=False)], [
        obj("Message", [rect((360, 30), (12, 0)), text("", 15, "MIDDLE_LEFT", (0, 0, 0, 1))]),
        obj("Icon", [rect((28, 28), (-200, 0)), image(sprite="textures/book/icon_hint.png", raycast=False)]),
    ], oid="hudPanel", active=False)
    row = obj("Checklist Row", [rect((220, 28)), image(BUTTON_COLOR), {"type": "Button"}],
              [label("Text", "", 12)], oid="checklistRow", active=False)
    fade = obj("Fade Panel", [rect((100, 100)), {"type": "Canvas", "m_renderMode": "SCREEN_SPACE_OVERLAY", "m_sortingOrder": 100}],
               [obj("Black", [fill(), image((0, 0, 0, 1), raycast=False)])], oid="fadePanel", active=False)
    return canvas, panel, row, fade


def pause_book():
    canvas, panel, row, fade = hud()
    kinds = ["achievement", "hint", "plain"]
    menu = {
        "type": "PauseMenu",
        "m_book": "#book",
        "graphicRaycaster": "#pagesCanvas",
        "bookAnimator": "#pagesCanvas",
        "UI_pageR": "#pageR",
        "UI_pageL": "#pageL",
        # Head-local: the book's model sits 1.3 above its root, 0.045 of it in keyboard mode.
        "keyboardOrientPosition": [0, -0.0585 - 0.002, 0.02],
        "keyboardOrientRotation": [-12, 180, 0],
        "openSound": "book_open", "closeSound": "book_close", "nextSound": "book_next", "prevSound": "book_prev",
        "rightPageRootPanel": "#rightPanel",
        "leftPageRootPanel": "#leftPanel",
        "checklistPageScroller": {"pageContent": "#checklistContent", "rightPageButton": "#checklistRight",
                                  "leftPageButton": "#checklistLeft", "pageText": "#checklistPageText"},
        "checklistTemplate": "#checklistRow",
        "fadePanel": "#fadePanel",
        "tutorialDuckTemplate": "RubberDuck",
        "tutorialFrameTemplate": "PolaroidFrame",
        "calibrateHandGhostTemplate": "CalibrationGhost",
        "mouseSensitivityText": "#mouseSensitivityText",
        "musicVolumeText": "#musicVolumeText",
        "dayNightCycleSpeedText": "#dayNightCycleSpeedText",
        "beginnerFriendlyKeyboard": "#beginnerKeyboard",
        "beginnerFriendlyVR": "#beginnerVR",
        "respawnCompanionText": "#respawnCompanionText",
        "antiAliasingText": "#antiAliasingText",
        "leftPageText": "#leftPageText",
        "rightPageText": "#rightPageText",
        "manualButtonsParent": "#manualButtons",
        "inviteAddress": "https://quom.invalid/invite",
        "qualityLevelNames": ["Very Low", "Low", "Medium", "High", "Ultra"],
        "HUD_canvas": "#hudCanvas",
        "achievementTemplate": "#hudPanel",
        "hintTypeFrames": ["textures/book/frame_%s.png" % k for k in kinds],
        "hintTypeImages": ["textures/book/icon_%s.png" % k for k in kinds],
        "menuSound": "hud_hint",
        "achievementSound": "hud_achievement",
    }
    return obj("Pause Menu", [menu], [book(), canvas, panel, row, fade], layer=None)


def first_start_sign():
    sign = obj("Sign Panel", [rect((300, 120)), {"type": "Canvas", "m_renderMode": "WORLD_SPACE"}, image((0.98, 0.95, 0.86, 1))],
               [obj("Text", [fill(), text("欢迎来到峡谷！\n按 Esc 打开菜单书", 22)])],
               position=[0, 1.5, 0.03], rotation=[0, 180, 0], scale=[0.004, 0.004, 0.004])
    return obj("First Start Sign", [], [mesh("Sign Post", [0, 0.7, 0], [0.08, 1.4, 0.08], [0.45, 0.3, 0.18]),
                                        mesh("Sign Board", [0, 1.5, 0], [1.3, 0.55, 0.04], [0.55, 0.38, 0.22]), sign],
               position=[1.6, 0, -3.2], rotation=[0, 200, 0], layer=None)


# [SECTION] Pictures


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def frame(rgb):
    def px(x, y, w=128, h=16):
        edge = min(x, y, w - 1 - x, h - 1 - y)
        if edge == 0:
            return (*[int(c * 0.6) for c in rgb], 255)
        return (*rgb, 235)
    return px


def icon(kind):
    def px(x, y, n=32):
        cx, cy = x - n / 2 + 0.5, y - n / 2 + 0.5
        r = math.hypot(cx, cy)
        if kind == "achievement":  # a gold star
            a = math.atan2(cy, cx)
            star = 9 + 5 * math.cos(5 * a)
            return (250, 200, 40, 255) if r < star else (0, 0, 0, 0)
        if kind == "hint":  # a blue disc with a dot
            if r < 4:
                return (255, 255, 255, 255)
            return (60, 130, 230, 255) if r < 14 else (0, 0, 0, 0)
        return (0, 0, 0, 0)
    return px


def map_picture():
    rnd = random.Random(7)
    blobs = [(rnd.uniform(10, 118), rnd.uniform(10, 118), rnd.uniform(6, 16)) for _ in range(9)]
    def px(x, y):
        water = math.hypot(x - 40, y - 80) < 18 or abs((y - 0.6 * x) - 20) < 5
        if water:
            return (90, 150, 210, 255)
        for bx, by, br in blobs:
            if math.hypot(x - bx, y - by) < br:
                return (120, 160, 90, 255)
        return (214, 190, 140, 255)
    return px


# [SECTION] Sounds

RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


def rustle(seconds, seed, peak=0.5, pitch=1.0):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    out, y = [], 0.0
    for i in range(n):
        env = math.sin(math.pi * i / n) ** 2
        y = 0.7 * y + 0.3 * rnd.uniform(-1, 1) * pitch
        out.append(y * env * peak)
    return out


def tones(freqs, seconds, peak=0.4):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        f = freqs[min(len(freqs) - 1, int(len(freqs) * i / n))]
        out.append(peak * math.sin(2 * math.pi * f * t) * math.exp(-4 * (i % (n // len(freqs))) / RATE))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--content", default=os.path.join(os.path.dirname(__file__), "..", "content"))
    args = ap.parse_args()
    c = args.content
    os.makedirs(os.path.join(c, "templates"), exist_ok=True)
    for name, node in (("PauseBook", pause_book()), ("FirstStartSign", first_start_sign())):
        with open(os.path.join(c, "templates", name + ".json"), "w", encoding="utf-8") as f:
            json.dump(node, f, ensure_ascii=False, indent=2)
            f.write("\n")
    tex = os.path.join(c, "textures", "book")
    os.makedirs(tex, exist_ok=True)
    for kind, rgb in (("achievement", (255, 236, 170)), ("hint", (220, 236, 255)), ("plain", (245, 245, 245))):
        write_png(os.path.join(tex, "frame_%s.png" % kind), 128, 16, frame(rgb))
        write_png(os.path.join(tex, "icon_%s.png" % kind), 32, 32, icon(kind))
    write_png(os.path.join(tex, "map.png"), 128, 128, map_picture())
    audio = os.path.join(c, "audio")
    write_wav(os.path.join(audio, "book_open.wav"), rustle(0.5, 1))
    write_wav(os.path.join(audio, "book_close.wav"), rustle(0.35, 2, 0.6) + [0.0] * 200)
    write_wav(os.path.join(audio, "book_next.wav"), rustle(0.2, 3, 0.4, 1.3))
    write_wav(os.path.join(audio, "book_prev.wav"), rustle(0.25, 4, 0.4, 0.8))
    write_wav(os.path.join(audio, "hud_hint.wav"), tones([660, 880], 0.3))
    write_wav(os.path.join(audio, "hud_achievement.wav"), tones([523, 659, 784, 1047], 0.6))


if __name__ == "__main__":
    main()
