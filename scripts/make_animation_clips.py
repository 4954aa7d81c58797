#!/usr/bin/env python3
"""Writes the companion's, the player hands' and the pause book's animation clips and controllers.

Every clip is built from a few key poses per posture family (stand, walk, sit, squat, relax,
crawl, lie, sleep, ride, hug, off balance) with action overlays picked from the state's name,
on the rigs of content/templates/Companion.json and Hands.json. Walking legs are solved with a
two-bone leg IK so the planted foot travels exactly as far as the body moves at the state's
top speed. The output is deterministic: a rerun writes the same bytes.

    scripts/make_animation_clips.py [--out content/animation]
"""

import argparse
import json
import math
import os
import shutil
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------------------------
# The companion's states, one line per table row (scripts/animation_states.txt), and the
# player hands' states (scripts/animation_hand_states.txt).
ROWS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "animation_states.txt")
HANDS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "animation_hand_states.txt")

HOLD_FORMS = ["STRAWBERRY", "PEACH", "BAG", "EGG", "CHICKEN", "MORTAR", "PESTLE", "WHEAT_SPIKE", "JAR_LID",
              "PASTRY", "CANTALOUPE", "MIXING_SPOON", "MIXING_BOWL", "KNIFE", "POKER_CARD", "POLAROID_CAMERA",
              "POLAROID_FRAME", "DUCK", "CATTAIL", "DONUT", "LANTERN", "SUNHAT", "TOWEL"]

# Float parameters every controller declares: the game's animator ids and the torso syncs.
PARAMETERS = ["forwardSpeed", "speed", "sidewaysSpeed", "HeadpatRoughness", "HeadpatProper", "ChopsticksReach",
              "pickupHeight", "pickupReach", "pickupReverse", "pokeTummyX", "begDirection", "cameraPitchDir",
              "cameraPrepared", "splashDirection", "hugSide", "vrSoapRub", "mixLoop"]
SYNC_PARAMETERS = ["sync_locomotion_happy", "sync_locomotion_angry", "sync_locomotion_jealous",
                   "sync_giddy_locomotion", "sync_chase_low_locomotion"]

# Legs states the walking speed drives: name -> (family, top animator speed). The animator
# receives floor speed x 1.4, so the floor speed at the top is that value / 1.4.
SPEED_TO_ANIM = 1.4
LOCOMOTION = {
    "stand_giddy_loop": ("stand", 3.36), "stand_jealous_loop": ("stand", 3.36), "crawl_tired_idle": ("crawl", 0.91),
    "stand_happy_loop": ("stand", 1.4), "stand_angry_loop": ("stand", 1.54),
    "stand_locomotion_spine_stable": ("stand", 1.4), "floor_sit_locomotion_happy": ("sit", 0.84),
    "floor_sit_locomotion_angry": ("sit", 0.84), "stand_happy_social1": ("stand", 1.4),
    "stand_handhold_happy_pull_hard_right": ("stand", 3.36), "stand_handhold_happy_pull_hard_left": ("stand", 3.36),
    "stand_scared_locomotion": ("stand", 2.8), "stand_tired_idle": ("stand", 1.33),
    "stand_chase_low_locomotion": ("stand", 3.64), "squat_locomotion_happy": ("squat", 1.05),
}

FACE_SHAPES = ["pupilShrink", "upperEyelid_r", "upperEyelid_l", "lowerEyelid_r", "lowerEyelid_l", "madEye_r", "madEye_l"]

# ---------------------------------------------------------------------------------------------
# Quaternions (x, y, z, w), the engine's conventions: a * b applies b first.


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def qinv(q):
    return (-q[0], -q[1], -q[2], q[3])


def qaxis(axis, deg):
    n = math.sqrt(sum(c * c for c in axis))
    if n == 0 or deg == 0:
        return (0.0, 0.0, 0.0, 1.0)
    s = math.sin(math.radians(deg) / 2) / n
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(math.radians(deg) / 2))


def qeuler(x=0.0, y=0.0, z=0.0):
    """z about forward, then x about right, then y about up (degrees)."""
    return qmul(qaxis((0, 1, 0), y), qmul(qaxis((1, 0, 0), x), qaxis((0, 0, 1), z)))


def qrot(q, v):
    u = (q[0], q[1], q[2])
    t = cross(u, v)
    t = (2 * t[0], 2 * t[1], 2 * t[2])
    c = cross(u, t)
    return (v[0] + q[3] * t[0] + c[0], v[1] + q[3] * t[1] + c[1], v[2] + q[3] * t[2] + c[2])


def qnorm(q):
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def qslerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = tuple(-c for c in b), -d
    if d > 0.9995:
        return qnorm(tuple(x + (y - x) * t for x, y in zip(a, b)))
    th = math.acos(min(1.0, d))
    s = math.sin(th)
    wa, wb = math.sin((1 - t) * th) / s, math.sin(t * th) / s
    return tuple(wa * x + wb * y for x, y in zip(a, b))


def qfromto(a, b):
    a, b = unit(a), unit(b)
    d = dot(a, b)
    if d > 0.999999:
        return (0.0, 0.0, 0.0, 1.0)
    if d < -0.999999:
        axis = cross(a, (1, 0, 0)) if abs(a[0]) < 0.9 else cross(a, (0, 1, 0))
        return qaxis(axis, 180)
    c = cross(a, b)
    return qnorm((c[0], c[1], c[2], 1 + d))


def mirror_q(q):
    return (q[0], -q[1], -q[2], q[3])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def unit(a):
    n = math.sqrt(dot(a, a))
    return scale(a, 1 / n) if n > 0 else a


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def mirror_name(name):
    if name.endswith("_r"):
        return name[:-2] + "_l"
    if name.endswith("_l"):
        return name[:-2] + "_r"
    for a, b in (("_r", "_l"), ("_l", "_r")):  # hair strands: "hairSide_r3"
        i = name.rfind(a)
        if i >= 0 and name[i + 2:].isdigit():
            return name[:i] + b + name[i + 2:]
    return name


def seed(name, salt=""):
    """A stable number in [0, 1) from a name: small, repeatable variation between clips."""
    return (zlib.crc32((salt + name).encode()) % 10007) / 10007.0


# ---------------------------------------------------------------------------------------------
# Rigs from the templates.


class Rig:
    def __init__(self, template_path):
        with open(template_path, encoding="utf-8") as f:
            tmpl = json.load(f)
        self.order, self.parent, self.pos, self.rot, self.path = [], {}, {}, {}, {}

        def walk(node, parent, path):
            name = node["name"]
            p = node.get("position", [0, 0, 0])
            r = node.get("rotation", [0, 0, 0, 1])
            if len(r) == 3:
                r = qeuler(*r)
            self.order.append(name)
            self.parent[name] = parent
            self.pos[name] = tuple(p)
            self.rot[name] = qnorm(tuple(r))
            self.path[name] = path + name
            for c in node.get("children", []):
                walk(c, name, path + name + "/")

        for child in tmpl.get("children", []):
            walk(child, None, "")
        # Rest pose in the template root's frame.
        self.W0, self.P0 = {}, {}
        for b in self.order:
            p = self.parent[b]
            wp = self.W0[p] if p else (0.0, 0.0, 0.0, 1.0)
            pp = self.P0[p] if p else (0.0, 0.0, 0.0)
            self.W0[b] = qmul(wp, self.rot[b])
            self.P0[b] = add(pp, qrot(wp, self.pos[b]))

    def under(self, top):
        out = []
        for b in self.order:
            x = b
            while x and x != top:
                x = self.parent[x]
            if x == top:
                out.append(b)
        return out


class Pose:
    """Per-bone instructions, resolved parents first:
       ("d", q): turn by q in the parent's frame (as the parent stands at rest);
       ("aim", v): point the bone's +y along v in the root's frame;
       ("w", q): world rotation in the root's frame;
       ("local", q): local rotation = rest local x q.
    Bones without an entry keep their rest local rotation. `pelvis` moves spine1."""

    def __init__(self):
        self.ops = {}
        self.pelvis = (0.0, 0.0, 0.0)
        self.shapes = {}

    def set(self, bone, op, value, both=False):
        self.ops[bone] = (op, value)
        if both:
            m = mirror_name(bone)
            if op in ("d", "w", "local"):
                value = mirror_q(value)
            elif op == "aim":
                value = (-value[0], value[1], value[2])
            self.ops[m] = (op, value)
        return self

    def mirrored(self):
        p = Pose()
        for bone, (op, value) in self.ops.items():
            v = mirror_q(value) if op in ("d", "w", "local") else (-value[0], value[1], value[2])
            p.ops[mirror_name(bone)] = (op, v)
        p.pelvis = (-self.pelvis[0], self.pelvis[1], self.pelvis[2])
        p.shapes = {mirror_shape(k): v for k, v in self.shapes.items()}
        return p


def mirror_shape(name):
    return name[:-2] + ("_l" if name.endswith("_r") else "_r") if name[-2:] in ("_r", "_l") else name


def solve(rig, pose):
    """Local rotations per bone, spine1's local position, and world positions."""
    W, P, L = {}, {}, {}
    for b in rig.order:
        p = rig.parent[b]
        wp = W[p] if p else (0.0, 0.0, 0.0, 1.0)
        pp = P[p] if p else (0.0, 0.0, 0.0)
        g_parent = qmul(wp, qinv(rig.W0[p])) if p else (0.0, 0.0, 0.0, 1.0)
        local_pos = rig.pos[b]
        if b == "spine1":
            local_pos = add(local_pos, pose.pelvis)
        op = pose.ops.get(b)
        if op is None:
            w = qmul(wp, rig.rot[b])
        elif op[0] == "d":
            w = qmul(qmul(g_parent, op[1]), rig.W0[b])
        elif op[0] == "aim":
            rest = qrot(qmul(g_parent, rig.W0[b]), (0, 1, 0))
            w = qmul(qmul(qfromto(rest, op[1]), g_parent), rig.W0[b])
        elif op[0] == "w":
            w = op[1]
        else:
            w = qmul(wp, qmul(rig.rot[b], op[1]))
        W[b] = qnorm(w)
        P[b] = add(pp, qrot(wp, local_pos))
        L[b] = qnorm(qmul(qinv(wp), W[b]))
    return L, P, W


def leg_ik(rig, pose, side, ankle_target, pole=(0, 0, 1)):
    """Poses thigh, shin and foot so the ankle lands on the target (root frame), the knee
    bending toward the pole and the foot staying level."""
    L, P, W = solve(rig, pose)
    thigh, shin, foot = "thigh_" + side, "shin_" + side, "foot_" + side
    hip = P[thigh]
    l1 = math.dist(rig.P0[thigh], rig.P0[shin])
    l2 = math.dist(rig.P0[shin], rig.P0[foot])
    v = sub(ankle_target, hip)
    d = max(abs(l1 - l2) + 1e-3, min(math.sqrt(dot(v, v)), l1 + l2 - 1e-4))
    u = unit(v)
    a = math.acos(max(-1.0, min(1.0, (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d))))
    pp = sub(pole, scale(u, dot(pole, u)))
    pp = unit(pp) if dot(pp, pp) > 1e-12 else (0, 0, 1)
    knee = add(hip, add(scale(u, l1 * math.cos(a)), scale(pp, l1 * math.sin(a))))
    ankle = add(hip, scale(u, d))
    w_thigh = qmul(qfromto(qrot(rig.W0[thigh], (0, 1, 0)), sub(knee, hip)), rig.W0[thigh])
    w_shin = qmul(qfromto(qrot(w_thigh, (0, 1, 0)), sub(ankle, knee)), w_thigh)
    pose.set(thigh, "w", w_thigh).set(shin, "w", w_shin).set(foot, "w", rig.W0[foot])
    return pose


# ---------------------------------------------------------------------------------------------
# Companion poses.

GROUND_ANKLE = 0.06  # ankle height of the rest pose


def relaxed_fingers(pose, curl=18, spread=0.0, thumb=12, side="r", both=True):
    for i, f in enumerate(["index", "middle", "ring", "pinky"]):
        extra = i * 4
        for j, k in enumerate((1.0, 1.3, 0.9)):
            pose.set(f"{f}{j + 1}_{side}", "local", qeuler(x=-(curl + extra) * k, z=spread * (i - 1.5)), both)
    for j in range(3):
        pose.set(f"thumb{j + 1}_{side}", "local", qeuler(x=-thumb * (0.6 + 0.4 * j)), both)
    return pose


def fist(pose, side="r", both=False, amount=1.0):
    return relaxed_fingers(pose, curl=70 * amount, thumb=40 * amount, side=side, both=both)


def point_finger(pose, side="r", both=False):
    fist(pose, side, both)
    for j in range(3):
        pose.set(f"index{j + 1}_{side}", "local", qeuler(x=-3), both)
    return pose


def family_pose(rig, family, t=0.0):
    """The idle pose of a posture family at loop phase t (0..1)."""
    b = math.sin(2 * math.pi * t)  # breathing
    pose = Pose()
    relaxed_fingers(pose)
    if family in ("stand", "hug", "apose"):
        if family == "apose":
            return Pose()
        pose.set("spine2", "d", qeuler(x=1.2 * b))
        pose.set("spine3", "d", qeuler(x=0.8 * b))
        pose.set("neck", "d", qeuler(x=-1.0 * b))
        pose.set("shoulder_r", "d", qeuler(z=0.8 * b), True)
        if family == "hug":
            pose.set("spine2", "d", qeuler(x=8 + b))
            pose.set("armControl_r", "aim", (0.1, 0.05, 1), True)
            pose.set("forearmControl_r", "aim", (-0.9, 0.1, 0.5), True)
        else:
            pose.set("armControl_r", "aim", (0.16, -1, 0.04 + 0.01 * b), True)
            pose.set("forearmControl_r", "aim", (0.08, -1, 0.2), True)
        pose.pelvis = (0, -0.004 - 0.003 * b, 0)
        for s in ("r", "l"):
            leg_ik(rig, pose, s, (rig.P0["foot_" + s][0], GROUND_ANKLE, 0.01))
        return pose
    if family == "sit":
        pose.pelvis = (0, 0.13 - rig.P0["spine1"][1], -0.05)
        pose.set("spine1", "d", qeuler(x=-8))
        pose.set("spine2", "d", qeuler(x=10 + b))
        pose.set("spine3", "d", qeuler(x=4 + 0.6 * b))
        pose.set("thigh_r", "aim", (0.16, 0.02, 1), True)
        pose.set("shin_r", "aim", (0.04, -0.45, 1), True)
        pose.set("armControl_r", "aim", (0.35, -1, 0.15), True)
        pose.set("forearmControl_r", "aim", (0.2, -1, 0.3), True)
        return pose
    if family in ("squat", "relax"):
        low = 0.42 if family == "squat" else 0.3
        pose.pelvis = (0, low - rig.P0["spine1"][1], -0.06)
        pose.set("spine1", "d", qeuler(x=18))
        pose.set("spine2", "d", qeuler(x=12 + b))
        pose.set("neck", "d", qeuler(x=-16))
        pose.set("armControl_r", "aim", (0.12, -0.7, 1), True)
        pose.set("forearmControl_r", "aim", (-0.1, -0.8, 0.6), True)
        for s in ("r", "l"):
            leg_ik(rig, pose, s, (rig.P0["foot_" + s][0] * 1.3, GROUND_ANKLE, 0.08 if family == "squat" else -0.05),
                   pole=(0.2 if s == "r" else -0.2, 0, 1))
        return pose
    if family == "crawl":
        pose.pelvis = (0, 0.46 - rig.P0["spine1"][1], -0.2)
        pose.set("spine1", "d", qeuler(x=80))
        pose.set("spine2", "d", qeuler(x=-4 + b))
        pose.set("neck", "d", qeuler(x=-40))
        pose.set("head", "d", qeuler(x=-25))
        pose.set("thigh_r", "aim", (0.02, -1, 0.08), True)
        pose.set("shin_r", "aim", (0, -0.08, -1), True)
        pose.set("armControl_r", "aim", (0.05, -1, 0.12), True)
        pose.set("forearmControl_r", "aim", (0.02, -1, -0.05), True)
        return pose
    if family in ("lie_up", "sleep_up", "face_up"):
        pose.pelvis = (0, 0.1 - rig.P0["spine1"][1], 0)
        pose.set("spine1", "d", qeuler(x=-90))
        pose.set("spine2", "d", qeuler(x=0.8 * b))
        pose.set("neck", "d", qeuler(x=10))
        pose.set("armControl_r", "d", qeuler(z=8), True)
        return pose
    if family in ("lie_side", "sleep_side", "face_side", "curl"):
        pose.pelvis = (0, 0.14 - rig.P0["spine1"][1], 0)
        pose.set("spine1", "d", qmul(qeuler(z=-90), qeuler(x=-90)))
        pose.set("spine2", "d", qeuler(x=6 + 0.8 * b))
        pose.set("neck", "d", qeuler(z=-12))
        knees = 100 if family == "curl" else 35
        pose.set("thigh_r", "d", qeuler(x=-knees), True)
        pose.set("shin_r", "d", qeuler(x=knees * 1.3), True)
        pose.set("armControl_r", "d", qeuler(x=-60, z=10), True)
        pose.set("forearmControl_r", "d", qeuler(x=-50), True)
        return pose
    if family == "face_down":
        pose.pelvis = (0, 0.12 - rig.P0["spine1"][1], 0)
        pose.set("spine1", "d", qeuler(x=90))
        pose.set("neck", "d", qeuler(x=-20, y=30))
        pose.set("armControl_r", "d", qeuler(x=-150), True)
        return pose
    if family == "ride":
        pose.set("spine2", "d", qeuler(x=6 + b))
        pose.set("thigh_r", "aim", (0.45, -0.35, 1), True)
        pose.set("shin_r", "aim", (0.15, -1, -0.15), True)
        pose.set("armControl_r", "aim", (0.1, -0.8, 1), True)
        pose.set("forearmControl_r", "aim", (-0.25, -0.3, 1), True)
        fist(pose, "r", True, 0.8)
        return pose
    if family == "dangle":
        pose.set("spine2", "d", qeuler(x=-6 + 2 * b))
        pose.set("thigh_r", "d", qeuler(x=-20 - 6 * b), True)
        pose.set("shin_r", "d", qeuler(x=35 + 8 * b), True)
        pose.set("armControl_r", "aim", (1, 0.15, 0.2), True)
        pose.set("forearmControl_r", "aim", (1, 0.5, 0.1), True)
        return pose
    if family == "falling":
        pose.set("spine2", "d", qeuler(x=-10))
        pose.set("thigh_r", "d", qeuler(x=-40 + 10 * b), True)
        pose.set("shin_r", "d", qeuler(x=60), True)
        pose.set("armControl_r", "aim", (0.7, 1, 0.1 * b), True)
        pose.set("forearmControl_r", "aim", (0.5, 1, 0.2), True)
        return pose
    raise ValueError(family)


BODY_FAMILY = {
    "STAND": "stand", "STANDING_HUG": "hug", "FLOOR_SIT": "sit", "CRAWL_TIRED": "crawl",
    "AWAKE_PILLOW_UP": "lie_up", "AWAKE_PILLOW_SIDE_RIGHT": "lie_side", "SLEEP_PILLOW_SIDE_RIGHT": "sleep_side",
    "SLEEP_PILLOW_UP": "sleep_up", "HORSEBACK": "ride", "SQUAT": "squat", "RELAX": "relax",
}


def offbalance_family(name):
    for key, fam in (("face_down", "face_down"), ("face_up", "face_up"), ("face_side", "face_side"),
                     ("curl", "curl"), ("picked_up", "dangle"), ("falling", "falling")):
        if key in name:
            return fam
    return "dangle"


def family_of(state, name):
    # left-side states are built as mirrors of their right-side forms
    return offbalance_family(name) if state == "OFFBALANCE" else BODY_FAMILY[state.replace("_LEFT", "_RIGHT")]


def overlay(pose, name, t, family):
    """Actions on top of a posture, chosen by words in the state name (right-handed forms; the
    left twins are mirrored afterwards). t is the phase of the clip, 0..1."""
    w = math.sin(2 * math.pi * t)
    up = family in ("stand", "hug", "squat", "sit", "ride", "relax")
    has = lambda *words: any(x in name for x in words)
    if has("angry", "annoyed", "jealous", "humph", "antsy"):
        pose.set("spine3", "d", qeuler(x=-4, y=4 * w))
        if up and not has("point", "steal", "throw", "block"):
            pose.set("armControl_r", "aim", (0.6, -0.8, -0.1), True)
            pose.set("forearmControl_r", "aim", (-0.7, 0.1, 0.1), True)
    if has("point", "follow_me", "search"):
        pose.set("armControl_r", "aim", (0.3, 0.25 + 0.05 * w, 1))
        pose.set("forearmControl_r", "aim", (0.3, 0.3, 1))
        point_finger(pose)
    if has("wave", "hype", "win", "joy", "ecstatic"):
        pose.set("armControl_r", "aim", (0.6, 1, 0.2))
        pose.set("forearmControl_r", "aim", (0.3 * w, 1, 0.1))
        if has("hype", "win", "joy"):
            pose.set("armControl_r", "aim", (0.5, 1, 0.2), True)
    if has("beg", "reach", "pickup", "give", "take", "steal", "offer", "tip_toe"):
        pose.set("armControl_r", "aim", (0.15, -0.2 + 0.05 * w, 1), True)
        pose.set("forearmControl_r", "aim", (0.0, 0.0, 1), True)
        pose.set("spine2", "d", qeuler(x=10))
    if has("eat", "bite", "smell", "yawn", "rub_eyes", "wipe", "donut"):
        pose.set("armControl_r", "aim", (0.2, -0.4, 1))
        pose.set("forearmControl_r", "aim", (-0.5, 1, 0.2 + 0.1 * w))
        pose.set("neck", "d", qeuler(x=6))
    if has("photo", "polaroid", "camera"):
        pose.set("armControl_r", "aim", (0.1, -0.3, 1), True)
        pose.set("forearmControl_r", "aim", (-0.6, 0.8, 0.4), True)
    if has("clap", "impressed"):
        pose.set("armControl_r", "aim", (0.05, -0.5, 1), True)
        pose.set("forearmControl_r", "aim", (-0.5 - 0.4 * abs(w), 0.3, 0.7), True)
    if has("headpat"):
        pose.set("neck", "d", qeuler(x=14 + 4 * w))
        pose.set("spine2", "d", qeuler(x=4))
    if has("poke", "startle", "scared", "splashed", "bother"):
        pose.set("spine2", "d", qeuler(x=-8, y=10 * w))
        pose.set("neck", "d", qeuler(x=-8))
        if up:
            pose.set("armControl_r", "aim", (0.5, 0.3, 1), True)
            pose.set("forearmControl_r", "aim", (-0.4, 1, 0.2), True)
    if has("hat", "bag", "shoulder"):
        pose.set("armControl_r", "aim", (0.3, 0.6, 0.6))
        pose.set("forearmControl_r", "aim", (-0.6, 0.6, -0.2))
    if has("mortar", "mixing", "egg", "wheat", "pour", "chopsticks", "card", "fan", "stir"):
        pose.set("armControl_r", "aim", (0.1, -0.6, 1), True)
        pose.set("forearmControl_r", "aim", (-0.6 + 0.2 * w, -0.1, 0.8), True)
    if has("throw", "cattail", "swing"):
        pose.set("armControl_r", "aim", (0.4, 0.6 * w + 0.3, -0.3 * w + 0.5))
        fist(pose)
    if has("handhold"):
        pose.set("armControl_r", "aim", (0.35, -0.6, 0.8))
        fist(pose, amount=0.6)
    if has("confused", "thinking", "troubled"):
        pose.set("neck", "d", qeuler(z=12, x=4))
        pose.set("armControl_r", "aim", (0.4, 0.2, 0.9))
        pose.set("forearmControl_r", "aim", (-0.6, 1, 0.1))
    if has("agree"):
        pose.set("neck", "d", qeuler(x=10 * max(0.0, w)))
    if has("sad", "disappointed", "tired", "lose", "whine", "pout", "refuse"):
        pose.set("spine3", "d", qeuler(x=8))
        pose.set("neck", "d", qeuler(x=14))
    if has("giddy", "happy_idle3", "social", "idle2"):
        pose.set("spine2", "d", qeuler(z=4 * w))
        pose.set("neck", "d", qeuler(z=-6 * w))
    if has("slidingdoor", "slidingDoor"):
        pose.set("armControl_r", "aim", (0.3, 0.0, 1))
        pose.set("forearmControl_r", "aim", (0.0, 0.1, 1))
    if has("photoshoot"):
        pose.set("armControl_r", "aim", (0.7, 0.7 if "1" in name else -0.3, 0.3), "2" in name)
        pose.set("forearmControl_r", "aim", (-0.5, 1, 0.0), "2" in name)
    return pose


def face_shapes(name, t=0.0):
    shapes = {s: 0.0 for s in FACE_SHAPES}
    has = lambda *words: any(x in name for x in words)

    def both(key, v):
        shapes[key + "_r"] = v
        shapes[key + "_l"] = v

    if has("sleep") and "to_awake" not in name:
        both("upperEyelid", 100)
        both("lowerEyelid", 60)
    elif has("tired", "yawn", "rub_eyes", "crawl"):
        both("upperEyelid", 45)
    if has("angry", "annoyed", "jealous", "humph", "pout", "antsy"):
        both("madEye", 65)
    if has("happy", "giggle", "hype", "win", "joy", "impressed", "social"):
        both("lowerEyelid", max(shapes["lowerEyelid_r"], 30))
    if has("scared", "startle", "splashed", "surprised", "falling"):
        shapes["pupilShrink"] = 70
        both("upperEyelid", 0)
    if has("sad", "disappointed", "whine", "lose"):
        both("upperEyelid", 25)
    if has("confused", "thinking"):
        shapes["upperEyelid_l"] = 30
    if "to_awake" in name:  # waking: the lids open over the clip
        both("upperEyelid", 100 * (1 - t))
    return shapes


# ---------------------------------------------------------------------------------------------
# Clip building.


def round5(x):
    v = round(x, 5)
    return 0.0 if v == 0 else v


class ClipBuilder:
    def __init__(self, rig, name, length, bones):
        self.rig, self.name, self.length, self.bones = rig, name, length, bones
        self.keys = []  # (time, locals, pelvis position, shapes)
        self.events = []

    def key(self, t, pose):
        L, _, _ = solve(self.rig, pose)
        pelvis = add(self.rig.pos["spine1"], pose.pelvis) if "spine1" in self.rig.pos else None
        self.keys.append((t, L, pelvis, dict(pose.shapes)))

    def curve(self, values):
        """Flat keys [t, v..., t, v...]; a value that never changes is one key."""
        if all(max(abs(a - c) for a, c in zip(v, values[0])) < 1e-5 for v in values):
            return [0.0] + [round5(c) for c in values[0]]
        flat = []
        for (t, _, _, _), v in zip(self.keys, values):
            flat += [round5(t)] + [round5(c) for c in v]
        return flat

    def to_json(self):
        rig = self.rig
        bones = []
        for b in self.bones:
            rots = [k[1][b] for k in self.keys]
            # keep the sign continuous so the animator never takes the long way round
            for i in range(1, len(rots)):
                if sum(x * y for x, y in zip(rots[i - 1], rots[i])) < 0:
                    rots[i] = tuple(-c for c in rots[i])
            entry = {"path": rig.path[b]}
            rest = rig.rot[b]
            at_rest = all(min(max(abs(a - c) for a, c in zip(r, rest)), max(abs(a + c) for a, c in zip(r, rest))) < 1e-5
                          for r in rots)
            if not at_rest:  # at rest all through: the animator writes the rest pose anyway
                entry["rotation"] = self.curve(rots)
            if b == "spine1":
                ps = [k[2] for k in self.keys]
                if any(math.dist(p, rig.pos[b]) > 1e-5 for p in ps):
                    entry["position"] = self.curve(ps)
            if len(entry) > 1:
                bones.append(entry)
        shapes = []
        names = sorted({s for k in self.keys for s in k[3]})
        for s in names:
            vals = [(k[0], k[3].get(s, 0.0)) for k in self.keys]
            if all(abs(v) < 1e-6 for _, v in vals):
                continue
            if all(abs(v - vals[0][1]) < 1e-6 for _, v in vals):
                vals = vals[:1]
            flat = []
            for t, v in vals:
                flat += [round5(t), round5(v)]
            shapes.append({"shape": s, "keys": flat})
        out = {"name": self.name, "length": round5(self.length), "bones": bones}
        if shapes:
            out["shapes"] = shapes
        if self.events:
            out["events"] = [{"time": round5(t), "name": n} for t, n in self.events]
        return out


def mirror_clip(rig, clip_json, name):
    """The left twin: every curve moves to the mirrored bone with mirrored keys."""
    by_name = {v: k for k, v in rig.path.items()}
    bones = []
    for entry in clip_json["bones"]:
        b = by_name[entry["path"]]
        m = {"path": rig.path[mirror_name(b)]}
        if "rotation" in entry:
            r = list(entry["rotation"])
            for i in range(0, len(r), 5):
                r[i + 2], r[i + 3] = round5(-r[i + 2]), round5(-r[i + 3])
            m["rotation"] = r
        if "position" in entry:
            p = list(entry["position"])
            for i in range(0, len(p), 4):
                p[i + 1] = round5(-p[i + 1])
            m["position"] = p
        bones.append(m)
    order = {rig.path[b]: i for i, b in enumerate(rig.order)}
    bones.sort(key=lambda e: order[e["path"]])
    out = {"name": name, "length": clip_json["length"], "bones": bones}
    if "shapes" in clip_json:
        out["shapes"] = sorted(({"shape": mirror_shape(s["shape"]), "keys": s["keys"]} for s in clip_json["shapes"]),
                               key=lambda s: s["shape"])
    if "events" in clip_json:
        out["events"] = clip_json["events"]
    return out


def clip_length(name, loop, moving):
    if moving:
        return 1.2
    if loop:
        return round(2.4 + 0.8 * seed(name), 2)
    if any(name.endswith(x) for x in ("_in", "_start", "_out", "_end")) or "_in_" in name:
        return round(0.9 + 0.3 * seed(name), 2)
    return round(1.6 + 0.8 * seed(name), 2)


def companion_clip(rig, bones, name, info, clip=None, extra=None):
    """A full-body clip for one state name. info: (from family, to family, loop). clip: the clip's
    own name when it is not the state's; extra(pose) changes every key pose last."""
    src, dst, loop = info
    moving = src != dst
    length = clip_length(name, loop, moving)
    c = ClipBuilder(rig, clip or "companion/" + name, length, bones)
    n = 8 if (loop or not moving) else 6
    for k in range(n + 1):
        t = k / n
        if moving:
            e = t * t * (3 - 2 * t)
            a = overlay(family_pose(rig, src, t), name, t, src)
            b = overlay(family_pose(rig, dst, t), name, t, dst)
            pose = blend_poses(rig, a, b, e)
        else:
            pose = overlay(family_pose(rig, src, t), name, t, src)
        if extra:
            extra(pose)
        pose.shapes = face_shapes(name, t)
        c.key(t * length, pose)
    return c.to_json()


# Cooking at the kitchen: a held item sits on its hand's grab target with the hand's rotation.
# The container stays in her hold (the hold IK of its item settings keeps it upright before her
# chest); each clip moves only the other hand, whose hold IK the cooking rows turn off, so the
# tool works inside the container and the items' own steps grind, take the spike, pour, take
# the yolk and stir. Positions are in her root frame (x right, y up, z forward), for the
# right-handed forms; the left twins are mirrors.
# Pestle point: height over the mortar's origin, radius, turns a loop. The pestle grinds by its
# point's speed (0.01 grain per m/s a step): 6 turns of 4 cm in the 3.1 s loop are about 0.48 m/s,
# a grain in about 4 s (3 turns of 2.8 cm took 10 s); the mortar's wall is 6.5 cm out.
COOK_GRIND = (0.055, 0.03, 8)
COOK_MIX = (-0.015, 0.085, 3)       # spoon point: height over the bowl's origin, radius (it passes its walls), turns
COOK_TOOL_POINT = 0.01              # the tool's working point past its origin, down (bottomOffset)
COOK_DROP_HEIGHT = 0.2              # the spike's release over the mortar's origin
COOK_CRACK_HEIGHT = 0.14            # the egg over the bowl's origin while it cracks
COOK_POUR_TIP = 120.0               # the mortar's tip over the bowl, past lying on its side
COOK_MORTAR_MOUTH = 0.11            # the mortar's mouth over its origin
# Where the mortar's mouth stands from the bowl's origin while it tips: the spill leaves when it
# is tipped past its threshold, sideways toward the bowl, so the mouth stays beside the rim.
COOK_POUR_BESIDE, COOK_POUR_HEIGHT = 0.1, 0.12
# Her ragdoll hand follows the working hand's pose with a lag, and the held container sags a
# little in its hold: the tool aims this much off its mark (root frame, right-handed form;
# measured in her cooking tests).
COOK_TOOL_LAG = {"grind": (-0.01, -0.105, 0.065), "mix": (0.0, -0.057, 0.065), "wheat": (0.0, -0.08, 0.085),
                 "pour": (0.0, -0.01, 0.05), "egg": (0.0, -0.07, 0.09)}

_ITEM_HOLDS = {}


def item_hold(item):
    """(IK target, hand euler) of an item's companion hold, from its item settings."""
    if item not in _ITEM_HOLDS:
        with open(os.path.join(ROOT, "content/settings/items", item + ".json"), encoding="utf-8") as f:
            s = json.load(f)
        _ITEM_HOLDS[item] = (tuple(s["IKHoldTarget"]), tuple(s["IKHoldEuler"]))
    return _ITEM_HOLDS[item]


def held_pose(rig, pose, side, item):
    """(grab point, hand rotation) where her hold IK puts an item in this hand: the target in
    the chest's frame (x mirrored for the left), the hand turned by the hold euler from it."""
    _, P, W = solve(rig, pose)
    target, e = item_hold(item)
    sx = 1 if side == "r" else -1
    turn = qeuler(x=e[0], y=e[1] * sx, z=e[2] * sx)
    hand_w = qmul(W["spine2"], turn)
    wrist = add(P["spine2"], qrot(W["spine2"], (target[0] * sx, target[1], target[2])))
    return add(wrist, qrot(hand_w, rig.pos["grabTarget_" + side])), hand_w


def reach(rig, pose, side, grab, hand_w, pole=(0.6, -0.6, -0.3), roll=False):
    """Poses one arm so the hand's grab target lands on `grab` (root frame) with the hand at the
    world rotation `hand_w`; the elbow bends toward `pole` (given for the right arm). With
    `roll` the forearm turns with the hand (a wrist alone cannot tip what it holds over)."""
    _, P, _ = solve(rig, pose)
    a, f, h, g = "armControl_" + side, "forearmControl_" + side, "hand_" + side, "grabTarget_" + side
    wrist = sub(grab, qrot(hand_w, rig.pos[g]))
    top = P[a]
    l1, l2 = math.dist(rig.P0[a], rig.P0[f]), math.dist(rig.P0[f], rig.P0[h])
    v = sub(wrist, top)
    d = max(abs(l1 - l2) + 1e-3, min(math.sqrt(dot(v, v)), l1 + l2 - 1e-4))
    u = unit(v)
    c = math.acos(max(-1.0, min(1.0, (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d))))
    if side == "l":
        pole = (-pole[0], pole[1], pole[2])
    pp = sub(pole, scale(u, dot(pole, u)))
    pp = unit(pp) if dot(pp, pp) > 1e-12 else (0, -1, 0)
    elbow = add(top, add(scale(u, l1 * math.cos(c)), scale(pp, l1 * math.sin(c))))
    end = add(top, scale(u, d))
    w_upper = qmul(qfromto(qrot(rig.W0[a], (0, 1, 0)), sub(elbow, top)), rig.W0[a])
    w_fore = qmul(qfromto(qrot(w_upper, (0, 1, 0)), sub(end, elbow)), w_upper)
    if roll:
        w_fore = qmul(qfromto(qrot(hand_w, (0, 1, 0)), sub(end, elbow)), hand_w)
    pose.set(a, "w", w_upper).set(f, "w", w_fore).set(h, "w", hand_w)
    return pose


def smooth(t, a, b):
    """0 before a, 1 after b, eased between."""
    u = min(1.0, max(0.0, (t - a) / (b - a)))
    return u * u * (3 - 2 * u)


# state -> (the container's item and hand, the working hand's item)
COOKING = {
    "stand_mortar_and_pestle_grind_loop_right_nm": ("Mortar", "r", "Pestle"),
    "stand_wheat_into_mortar_right_nm": ("Mortar", "r", "WheatSpike"),
    "stand_mixing_bowl_mix_right_nm_loop": ("MixingBowl", "r", "MixingSpoon"),
    "stand_pour_mortar_into_mixing_bowl_right_nm": ("MixingBowl", "l", "Mortar"),
    "stand_egg_into_mixing_bowl_right_nm": ("MixingBowl", "l", "Egg"),
}


def cooking_hands(rig, pose, name, t):
    """[(hand, grab point, hand rotation)] of both hands at phase t, the container's first."""
    container, side, worker = COOKING[name]
    other = "l" if side == "r" else "r"
    c, c_w = held_pose(rig, pose, side, container)
    start, start_w = held_pose(rig, pose, other, worker)
    if worker in ("Pestle", "MixingSpoon"):  # the tool's point circles inside the container
        h, r, turns = COOK_GRIND if worker == "Pestle" else COOK_MIX
        a = 2 * math.pi * turns * t
        point = add(c, (r * math.cos(a), h + COOK_TOOL_POINT, r * math.sin(a)))
        return [(side, c, c_w), (other, add(point, COOK_TOOL_LAG["grind" if worker == "Pestle" else "mix"]), start_w)]
    if worker == "WheatSpike":  # over the mortar at half time, where the animation's event lets it go
        e = smooth(t, 0.1, 0.4) * (1 - smooth(t, 0.6, 0.9))
        over = add(add(c, (0, COOK_DROP_HEIGHT, 0)), COOK_TOOL_LAG["wheat"])
        return [(side, c, c_w), (other, lerp(start, over, e), start_w)]
    if worker == "Egg":  # over the bowl from before 0.6 (the crack) to after it
        e = smooth(t, 0.1, 0.45) * (1 - smooth(t, 0.75, 0.95))
        over = add(add(c, (0, COOK_CRACK_HEIGHT, 0)), COOK_TOOL_LAG["egg"])
        return [(side, c, c_w), (other, lerp(start, over, e), start_w)]
    # The pour: the mortar goes beside the bowl, tips about her forward axis toward it with its
    # mouth over the rim, and comes back upright.
    e = smooth(t, 0.05, 0.3) * (1 - smooth(t, 0.75, 0.95))
    tip = smooth(t, 0.3, 0.45) * (1 - smooth(t, 0.6, 0.72))
    a = math.radians(COOK_POUR_TIP * tip)
    mouth = add(add(c, (COOK_POUR_BESIDE, COOK_POUR_HEIGHT, 0)), COOK_TOOL_LAG["pour"])
    over = add(mouth, (COOK_MORTAR_MOUTH * math.sin(a), -COOK_MORTAR_MOUTH * math.cos(a), 0))
    return [(side, c, c_w), (other, lerp(start, over, e), qmul(qaxis((0, 0, 1), COOK_POUR_TIP * tip), start_w))]


def cooking_clip(rig, bones, name):
    """A cooking state's clip: the standing idle with both hands placed by `cooking_hands`."""
    loop = "loop" in name
    length = clip_length(name, loop, False)
    c = ClipBuilder(rig, "companion/" + name, length, bones)
    n = (16 * COOK_GRIND[2] if COOKING[name][2] == "Pestle" else 48) if loop else 32  # 16 keys a turn
    for k in range(n + 1):
        t = k / n
        pose = family_pose(rig, "stand", t)
        for side, grab, hand_w in cooking_hands(rig, pose, name, t):
            reach(rig, pose, side, grab, hand_w, roll=COOKING[name][2] == "Mortar")
        pose.shapes = face_shapes(name, t)
        c.key(t * length, pose)
    return c.to_json()


# Loops that lean sideways by an animator float (-1 to her left, +1 to her right): state -> float.
LEAN = {"stand_poked_tummy_loop": "pokeTummyX"}


def lean_clip(rig, bones, name, info):
    """The right end of a sideways blend: the loop with her upper body and head bent to her right."""
    def bend(pose):
        pose.set("spine3", "d", qeuler(z=-14))
        pose.set("neck", "d", qeuler(x=-8, z=-10))
    return companion_clip(rig, bones, name, info, "companion/lean/" + name + "_right", bend)


# Headpat loops blend by how gentle ("HeadpatProper", along a row) and how rough ("HeadpatRoughness",
# between rows) the hand on her head is: the plain loop, leaning into a gentle hand, ducking a rough one.
HEADPAT_BLEND = ("stand_headpat_happy_loop", "squat_headpat_happy_loop", "floor_sit_headpat_happy_loop")


def headpat_clips(rig, bones, name, info):
    """The gentle and the rough ends of a headpat loop's blend."""
    def lean_in(pose):
        pose.set("neck", "d", qeuler(x=-6, z=6))
        pose.set("head", "d", qeuler(x=-4, z=8))

    def duck(pose):
        pose.set("spine3", "d", qeuler(x=6))
        pose.set("neck", "d", qeuler(x=14))
        pose.set("head", "d", qeuler(x=8))
    return (companion_clip(rig, bones, name, info, "companion/headpat/" + name + "_proper", lean_in),
            companion_clip(rig, bones, name, info, "companion/headpat/" + name + "_rough", duck))


# Reaching states that bend down for what lies low: state -> the item height (above her floor,
# the animator's pickupHeight) from which the standing clip plays alone.
LOW_REACH = {"stand_pickup_right": 0.5}


def low_reach_clip(rig, bones, name):
    """The low end of a reaching blend: she squats and leans over the middle of the clip, as
    long as the standing clip. The legs are solved at every key so her feet stay planted while
    the hips go down and up again (her body follows the animated hips only on planted feet)."""
    length = clip_length(name, False, False)
    c = ClipBuilder(rig, "companion/low/" + name, length, bones)
    n = 24
    bottom = overlay(family_pose(rig, "squat", 0), name, 0, "squat")
    bottom.pelvis = (0, 0.40 - rig.P0["spine1"][1], -0.08)
    bottom.set("spine1", "d", qeuler(x=35))
    bottom.set("spine2", "d", qeuler(x=30))
    bottom.set("spine3", "d", qeuler(x=15))
    bottom.set("neck", "d", qeuler(x=-10))
    for k in range(n + 1):
        t = k / n
        u = min(1.0, max(0.0, (t - 0.08) / 0.3)) if t < 0.5 else min(1.0, max(0.0, (0.92 - t) / 0.3))
        e = u * u * (3 - 2 * u)
        pose = blend_poses(rig, overlay(family_pose(rig, "stand", t), name, t, "stand"), bottom, e)
        for s in ("r", "l"):
            x = rig.P0["foot_" + s][0] * (1 + 0.3 * e)
            leg_ik(rig, pose, s, (x, GROUND_ANKLE, 0.01 + 0.07 * e), pole=((0.2 if s == "r" else -0.2) * e, 0, 1))
        pose.shapes = face_shapes(name, t)
        c.key(t * length, pose)
    return c.to_json()


def blend_poses(rig, a, b, t):
    """A pose between two others: local rotations blended, written back as local entries."""
    la, _, _ = solve(rig, a)
    lb, _, _ = solve(rig, b)
    p = Pose()
    for bone in rig.order:
        rest = rig.rot[bone]
        q = qslerp(la[bone], lb[bone], t)
        p.ops[bone] = ("local", qnorm(qmul(qinv(rest), q)))
    p.pelvis = lerp(a.pelvis, b.pelvis, t)
    return p


def walk_clip(rig, bones, name, family, top_speed):
    """The moving end of a legs blend: one gait cycle at the top speed. Stance covers half the
    cycle, in which the planted ankle travels back by floor speed x half the cycle."""
    v = top_speed / SPEED_TO_ANIM
    if family in ("stand", "squat"):
        stride_max = 0.55 if family == "stand" else 0.42
        T = round(min(1.2, 2 * stride_max / v), 3)
        S = v * T / 2
        c = ClipBuilder(rig, "companion/walk/" + name, T, bones)
        n = 32  # dense enough that blending the joints between keys keeps the planted foot level
        low = (0.42 - rig.P0["spine1"][1]) if family == "squat" else -0.07
        lift = 0.07 if family == "stand" else 0.05
        for k in range(n + 1):
            t = k / n
            pose = family_pose(rig, family, 0) if family == "squat" else Pose()
            pose.ops = {b: op for b, op in pose.ops.items() if not b.startswith(("thigh", "shin", "foot"))}
            pose.pelvis = (0, low + 0.012 * math.cos(4 * math.pi * t), 0)
            if family == "stand":
                pose.set("spine1", "d", qeuler(y=5 * math.sin(2 * math.pi * t)))
            for side, phase in (("r", 0.0), ("l", 0.5)):
                s = (t + phase) % 1.0
                if s < 0.5:  # planted: moves back at the floor speed
                    z, y = S / 2 - S * (s / 0.5), GROUND_ANKLE
                else:  # swinging forward
                    u = (s - 0.5) / 0.5
                    z = -S / 2 + S * (0.5 - 0.5 * math.cos(math.pi * u))
                    y = GROUND_ANKLE + lift * math.sin(math.pi * u)
                x = rig.P0["foot_" + side][0] * (1.3 if family == "squat" else 1.0)
                leg_ik(rig, pose, side, (x, y, z), pole=(0.2 if side == "r" else -0.2, 0, 1) if family == "squat" else (0, 0, 1))
            c.key(t * T, pose)
        c.events = [(0.0, "footstep"), (T / 2, "footstep")]
        return c.to_json()
    # Sitting scoots and crawling shuffles: the legs work without stepping.
    T = 1.2
    c = ClipBuilder(rig, "companion/walk/" + name, T, bones)
    n = 8
    for k in range(n + 1):
        t = k / n
        pose = family_pose(rig, family, 0)
        w = math.sin(2 * math.pi * t)
        if family == "sit":
            pose.set("shin_r", "aim", (0.04, -0.45 - 0.25 * w, 1), True)
        else:
            pose.set("thigh_r", "aim", (0.02, -1, 0.08 + 0.3 * w))
            pose.set("thigh_l", "aim", (-0.02, -1, 0.08 - 0.3 * w))
        c.key(t * T, pose)
    return c.to_json()


def hold_clip(rig, form, side):
    pose = Pose()
    pinch = form in ("STRAWBERRY", "EGG", "PASTRY", "POKER_CARD", "WHEAT_SPIKE", "JAR_LID", "DONUT")
    wide = form in ("PEACH", "CANTALOUPE", "MORTAR", "MIXING_BOWL", "CHICKEN", "DUCK", "POLAROID_CAMERA",
                    "POLAROID_FRAME")
    if pinch:
        relaxed_fingers(pose, curl=55, thumb=35, both=False)
        for j in range(3):
            pose.set(f"index{j + 1}_r", "local", qeuler(x=-35))
    elif wide:
        relaxed_fingers(pose, curl=28, spread=6, thumb=20, both=False)
    else:
        fist(pose, amount=0.9 if form not in ("BAG", "LANTERN") else 1.1)
    c = ClipBuilder(rig, f"companion/hold/{form.lower()}_r", 1.0, rig.under("hand_r"))
    c.key(0.0, pose)
    clip = c.to_json()
    if side == "l":
        clip = mirror_clip(rig, clip, f"companion/hold/{form.lower()}_l")
    return clip


def companion(out):
    rig = Rig(os.path.join(ROOT, "content/templates/Companion.json"))
    rows = read_rows()
    # State name -> (from family, to family, loop). A state takes its posture from the first row
    # that plays it on the torso, else from the first row naming it; it loops when any row that
    # plays it loops.
    infos, layers, sync_of, torso_named, looping = {}, {0: [], 1: [], 2: []}, {}, set(), set()
    for torso, legs, face, body, flags in rows:
        src, _, dst = body.partition(">")
        dst = dst or src
        for layer, name in ((1, torso), (0, legs), (2, face)):
            if name is None:
                continue
            if name not in layers[layer]:
                layers[layer].append(name)
            if "loop" in flags:
                looping.add(name)
            if name in infos and (name in torso_named or layer != 1):
                continue
            f0 = family_of(src, name)
            f1 = family_of(dst, name) if dst != "OFFBALANCE" else f0
            infos[name] = ("apose", "apose") if name == "APOSE" else (f0, f1)
            if layer == 1:
                torso_named.add(name)
        for f in flags.split():
            if f.startswith("sync="):
                sync_of[torso] = f[5:]
    infos = {name: (f0, f1, name in looping) for name, (f0, f1) in infos.items()}
    animated = [b for b in rig.order if not b.startswith("hair") and b not in ("anchor", "grabTarget_r", "grabTarget_l")]
    files = {}
    for name in sorted(infos):
        f0, f1, loop = infos[name]
        if "_left" in name and name.replace("_left", "_right") in infos:
            continue  # written as the mirror of its right twin below
        if "_left" in name:
            base = name.replace("_left", "_right")
            files[name] = mirror_clip(rig, companion_clip(rig, animated, base, (f0, f1, loop)), "companion/" + name)
            continue
        files[name] = cooking_clip(rig, animated, name) if name in COOKING else companion_clip(rig, animated, name, (f0, f1, loop))
        twin = name.replace("_right", "_left")
        if twin != name and twin in infos:
            files[twin] = mirror_clip(rig, files[name], "companion/" + twin)
    for name, (family, top) in LOCOMOTION.items():
        if "_left" in name:
            files["walk/" + name] = mirror_clip(rig, walk_clip(rig, animated, name.replace("_left", "_right"), family, top),
                                                "companion/walk/" + name)
        else:
            files["walk/" + name] = walk_clip(rig, animated, name, family, top)
    for name in LEAN:
        files["lean/" + name + "_right"] = lean_clip(rig, animated, name, infos[name])
        files["lean/" + name + "_left"] = mirror_clip(rig, files["lean/" + name + "_right"],
                                                      "companion/lean/" + name + "_left")
    for name in HEADPAT_BLEND:
        files["headpat/" + name + "_proper"], files["headpat/" + name + "_rough"] = headpat_clips(rig, animated, name, infos[name])
    for name in LOW_REACH:
        files["low/" + name] = low_reach_clip(rig, animated, name)
        twin = name.replace("_right", "_left")
        files["low/" + twin] = mirror_clip(rig, files["low/" + name], "companion/low/" + twin)
    for form in HOLD_FORMS:
        for side in ("r", "l"):
            files[f"hold/{form.lower()}_{side}"] = hold_clip(rig, form, side)
    for key, clip in files.items():
        write_json(os.path.join(out, "clips/companion", key + ".json"), clip)

    def state(name, layer):
        s = {"name": name}
        loop = infos[name][2]
        if layer == 0 and name in LOCOMOTION:
            s["blend"] = "forwardSpeed"
            s["motions"] = [{"clip": "companion/" + name, "threshold": 0},
                            {"clip": "companion/walk/" + name, "threshold": LOCOMOTION[name][1]}]
        elif layer in (0, 1) and name.replace("_left", "_right") in LOW_REACH:
            s["blend"] = "pickupHeight"
            s["motions"] = [{"clip": "companion/low/" + name, "threshold": 0},
                            {"clip": "companion/" + name, "threshold": LOW_REACH[name.replace("_left", "_right")]}]
        elif layer in (0, 1) and name in LEAN:
            s["blend"] = LEAN[name]
            s["motions"] = [{"clip": "companion/lean/" + name + "_left", "threshold": -1},
                            {"clip": "companion/" + name, "threshold": 0},
                            {"clip": "companion/lean/" + name + "_right", "threshold": 1}]
        elif layer in (0, 1) and name in HEADPAT_BLEND:
            s["blend"] = "HeadpatProper"
            s["blendY"] = "HeadpatRoughness"
            s["motions"] = [{"clip": "companion/" + name, "threshold": 0, "thresholdY": 0},
                            {"clip": "companion/headpat/" + name + "_proper", "threshold": 1, "thresholdY": 0},
                            {"clip": "companion/headpat/" + name + "_rough", "threshold": 0, "thresholdY": 1}]
        else:
            s["clip"] = "companion/" + name
        s["loop"] = loop or (layer == 0 and name in LOCOMOTION)
        if layer == 1 and name in sync_of:
            s["time"] = sync_of[name]
        return s

    def mask_layer(name, mask, states, default, weight=1.0, shapes=None):
        layer = {"name": name, "weight": weight, "mask": mask, "default": default, "states": states}
        if shapes:
            layer["shapes"] = shapes
        return layer

    hair = sorted({b.rstrip("0123456789") for b in rig.order if b.startswith("hair")})
    ctrl = {
        "name": "companion",
        "parameters": [{"name": p, "default": 0} for p in PARAMETERS + SYNC_PARAMETERS],
        "layers": [
            mask_layer("legs", ["spine1", "thigh_r/*", "thigh_l/*"], [state(n, 0) for n in layers[0]], "stand_happy_loop"),
            mask_layer("torso", ["spine2/*", "-eyeball_r/*", "-eyeball_l/*", "-grabTarget_r", "-grabTarget_l"] +
                       ["-" + h + "1/*" for h in hair], [state(n, 1) for n in layers[1]], "stand_happy_loop"),
            mask_layer("face", ["eyeball_r/*", "eyeball_l/*"], [state(n, 2) for n in layers[2]], "stand_happy_idle",
                       shapes=FACE_SHAPES),
            mask_layer("right hand", ["hand_r/*", "-hand_r", "-grabTarget_r"],
                       [{"name": "COMPANION_HOLD_FORM_" + f, "clip": f"companion/hold/{f.lower()}_r"} for f in HOLD_FORMS],
                       "COMPANION_HOLD_FORM_STRAWBERRY", 0.0),
            mask_layer("left hand", ["hand_l/*", "-hand_l", "-grabTarget_l"],
                       [{"name": "COMPANION_HOLD_FORM_" + f, "clip": f"companion/hold/{f.lower()}_l"} for f in HOLD_FORMS],
                       "COMPANION_HOLD_FORM_STRAWBERRY", 0.0),
        ],
    }
    for layer in ctrl["layers"][3:]:
        for s in layer["states"]:
            s["loop"] = True
    write_json(os.path.join(out, "companion.controller.json"), ctrl, compact_states=True)
    return len(files)


def read_rows():
    rows = []
    with open(ROWS_FILE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        torso, legs, face, body, *flags = line.split()
        legs = torso if legs == "=" else legs
        face = None if face == "-" else (torso if face == "=" else face)
        flags = " ".join(flags)
        rows.append((torso, legs, face, body, flags))
        if "mirror" in flags:
            m = lambda n: n.replace("_right", "_left") if n else n
            mb = lambda s: s.replace("_RIGHT", "_LEFT")
            rows.append((m(torso), m(legs), m(face), ">".join(mb(x) for x in body.split(">")),
                         " ".join(x for x in flags.split() if not x.startswith("sync="))))
    return rows


# ---------------------------------------------------------------------------------------------
# Player hands.


# Key poses of the hand. Every hand state takes one finger shape (relaxed, point, pinch, flat
# palm, or a grip closed around something of a given size) and a wrist motion from its name.

# What a hold state's fingers close around: the thickness in metres of the part held, or a shape.
HAND_SHAPES = [
    # (words in the state name, shape or thickness); the first match wins
    (("HOLD_FORM_STRAWBERRY", "HOLD_FORM_POKER_CARD", "HOLD_FORM_HAIR", "HOLD_FORM_WHEAT_SPIKE", "polaroid",
      "add_card", "spring", "crack"), "pinch"),
    (("point", "player_poke", "select_card"), "point"),
    (("headpat", "present", "HOLD_FORM_TOWEL", "HOLD_HAND_ALT"), "flat"),
    (("HOLD_FORM_KNIFE", "HOLD_FORM_MIXING_SPOON", "HOLD_FORM_PESTLE", "mortar_and_pestle", "HOLD_FORM_REINS",
      "HOLD_FORM_FIREWORK", "HOLD_FORM_CATTAIL", "lantern", "candle", "mix_batter", "scoop"), 0.025),
    (("HOLD_FORM_EGG", "HOLD_FORM_PASTRY", "HOLD_FORM_SOAP", "HOLD_HAND", "valve", "VALVE", "bubbles"), 0.045),
    (("HOLD_FORM_PEACH", "DOORKNOB", "doorknob", "HOLD_GENERIC", "HOLD_FORM_CAMERA", "camera"), 0.065),
    (("HOLD_FORM_JAR", "HOLD_FORM_jar_lid", "HOLD_FORM_POT", "HOLD_FORM_MIXING_BOWL", "HOLD_FORM_CANTALOUPE",
      "HOLD_FORM_MORTAR", "HOLD_FORM_CHICKEN", "HOLD_FORM_BAG", "HOLD_DUCK", "empty", "place_inside"), 0.11),
]


def hand_shape(name):
    for words, shape in HAND_SHAPES:
        if any(w in name for w in words):
            return shape
    return None


def grip(pose, thickness):
    """Fingers closed around a thickness: thin handles make a near fist, wide things an open hand."""
    curl = max(18.0, min(72.0, 84 - 520 * thickness))
    return relaxed_fingers(pose, curl=curl, thumb=curl * 0.6, both=False)


def flat_palm(pose):
    return relaxed_fingers(pose, curl=3, spread=4, thumb=3, both=False)


def tip(P, W, bone, length=0.02):
    return add(P[bone], qrot(W[bone], (0, length, 0)))


_PINCH_THUMB = {}


def pinch(rig, pose):
    """Thumb tip on the index tip, the other fingers loosely curled. The thumb's turn across the
    palm is searched once on the rig so the two tips meet."""
    relaxed_fingers(pose, curl=34, thumb=10, both=False)

    def shape(p, k, tx, tz, bend):
        for j, a in enumerate((38, 42, 26)):
            p.set(f"index{j + 1}_r", "local", qeuler(x=-a * k))
        p.set("thumb1_r", "local", qeuler(x=-tx, z=tz))
        p.set("thumb2_r", "local", qeuler(x=-bend))
        p.set("thumb3_r", "local", qeuler(x=-bend * 0.8))

    if "r" not in _PINCH_THUMB:
        best, gap = None, 1e9
        for k in (0.6, 0.8, 1.0, 1.2, 1.4):
            for tx in range(0, 71, 5):
                for tz in range(-45, 46, 5):
                    for bend in (0, 10, 20, 30):
                        shape(pose, k, tx, tz, bend)
                        _, P, W = solve(rig, pose)
                        d = math.dist(tip(P, W, "thumb3_r"), tip(P, W, "index3_r"))
                        if d < gap - 1e-9:
                            best, gap = (k, tx, tz, bend), d
        _PINCH_THUMB["r"] = best
    shape(pose, *_PINCH_THUMB["r"])
    return pose


# The hand forms that hold a container (or its lid), and the clips that empty one: the wrist turn that
# stands the container upright, and how far emptying tips it from there (degrees).
CONTAINER_HOLDS = ("HOLD_FORM_JAR", "HOLD_FORM_POT", "HOLD_FORM_MIXING_BOWL", "HOLD_FORM_MORTAR", "HOLD_FORM_jar_lid")
CONTAINER_EMPTIES = ("player_jar_empty_contents", "player_mortar_empty_contents", "player_mixing_bowl_empty_contents")
CONTAINER_UPRIGHT = 90.0
CONTAINER_TIP = -115.0


def hand_pose(rig, name, t):
    """The right hand's pose for a state at phase t; the left one is its mirror."""
    w = math.sin(2 * math.pi * t)
    pose = Pose()
    has = lambda *words: any(x in name for x in words)
    shape = hand_shape(name)
    if shape == "point":
        point_finger(pose)
    elif shape == "flat":
        flat_palm(pose)
    elif shape == "pinch":
        pinch(rig, pose)
    elif shape is not None:
        grip(pose, shape)
    else:
        relaxed_fingers(pose, curl=22 + 3 * w, thumb=12, both=False)
    pose.set("wrist_r", "local", qeuler(x=-4 + 2 * w))
    if name == "player_poke":
        pose.set("wrist_r", "local", qeuler(x=-10 * max(0.0, w)))
    if has("present"):
        pose.set("wrist_r", "local", qeuler(x=-6, y=150))
    if has("wave"):
        flat_palm(pose)
        pose.set("wrist_r", "local", qeuler(x=-60, z=25 * w))
    if has("come"):
        relaxed_fingers(pose, curl=40 + 35 * w, thumb=10, both=False)
        pose.set("wrist_r", "local", qeuler(x=-70, y=150))
    if has("headpat"):
        pose.set("wrist_r", "local", qeuler(x=8 + 10 * w, z=12 * w if "scrub" in name else 0))
    if has("grind", "mix_batter", "bubbles", "rub", "loop") and not has("idle"):
        pose.set("wrist_r", "local", qeuler(x=-6 + 8 * w, z=8 * math.cos(2 * math.pi * t)))
    if has("empty", "pour", "crack", "rip", "flourish", "add_card", "place_inside", "scoop", "reposition", "2_idle"):
        pose.set("wrist_r", "local", qeuler(y=-70 * math.sin(math.pi * t), x=-10))
    # A held container stands upright in the hand (the grab target's up is the item's up), and
    # emptying it tips it forward well past lying on its side, then back.
    if has(*CONTAINER_HOLDS):
        pose.set("wrist_r", "local", qeuler(x=CONTAINER_UPRIGHT + 2 * w))
    if has(*CONTAINER_EMPTIES):
        tip = min(1.0, 2.2 * math.sin(math.pi * t))
        pose.set("wrist_r", "local", qeuler(x=CONTAINER_UPRIGHT + CONTAINER_TIP * tip))
    return pose


# Grinding and stirring with the keyboard: the tool's hand reaches over the other hand, which
# holds the mortar or the bowl upright, turns the tool's end down into it and circles there.
# "right" in the state's name is the tool's hand. The wrist's offset is in the forearm's own
# space (x toward the other hand, y forward, z up).
PESTLE_STATES = {"player_mortar_and_pestle_in_right": "r", "player_mortar_and_pestle_grind_right_loop": "r",
                 "player_mortar_and_pestle_in_left": "l", "player_mortar_and_pestle_grind_left_loop": "l"}
PESTLE_REACH = (0.34, 0.08, 0.27)  # metres the wrist moves over the other hand
PESTLE_TURN = -90.0               # the wrist's turn that points the pestle's end down
PESTLE_CIRCLE = 0.03              # radius of the grinding circle, metres
PESTLE_CIRCLES = 6                # circles per loop
# The spoon is held like the pestle; the bowl held in the other hand sits as high as the mortar
# but its floor lies lower, so the spoon goes deeper and stirs a wider circle.
SPOON_STATES = {"player_mix_batter_in_right": "r", "player_mix_batter_right_loop": "r",
                "player_mix_batter_in_left": "l", "player_mix_batter_left_loop": "l"}
SPOON_REACH = (0.34, 0.08, 0.22)
SPOON_CIRCLE = 0.04
# Pouring the mortar into the bowl in the other hand: "right" in the state's name is the bowl's
# hand. The mortar's hand lifts it over the bowl's rim and across, tips it there and comes back.
POUR_STATES = {"player_empty_mortar_into_mixing_bowl_right": "l", "player_empty_mortar_into_mixing_bowl_left": "r"}
POUR_REACH = (0.30, -0.2, 0.08)


def tool_clip(rig, name, length, bones, loop, reach_at, circle):
    """The tool hand's clip: reaching in (once) or circling in the container (loop)."""
    c = ClipBuilder(rig, f"hands/{name}_r", length, bones)
    n = 48 if loop else 8
    wrist = rig.pos["wrist_r"]
    positions = []
    for k in range(n + 1):
        t = k / n
        pose = hand_pose(rig, name, t)
        reach = 1.0 if loop else min(1.0, 2 * t)
        a = 2 * math.pi * PESTLE_CIRCLES * t
        dx = circle * math.cos(a) if loop else 0.0
        dy = circle * math.sin(a) if loop else 0.0
        pose.set("wrist_r", "local", qeuler(x=PESTLE_TURN * reach))
        c.key(t * length, pose)
        positions.append((wrist[0] + reach_at[0] * reach + dx, wrist[1] + reach_at[1] * reach + dy,
                          wrist[2] + reach_at[2] * reach))
    return with_wrist_positions(rig, c, positions)


def with_wrist_positions(rig, c, positions):
    clip = c.to_json()
    flat = []
    for (t, _, _, _), p in zip(c.keys, positions):
        flat += [round5(t)] + [round5(v) for v in p]
    for entry in clip["bones"]:
        if entry["path"] == rig.path["wrist_r"]:
            entry["position"] = flat
            break
    else:
        clip["bones"].insert(0, {"path": rig.path["wrist_r"], "position": flat})
    return clip


def pour_clip(rig, name, length, bones):
    """The mortar hand's pour: up and across over the bowl (to 0.35), tipped there (to 0.7), back."""
    c = ClipBuilder(rig, f"hands/{name}_r", length, bones)
    n = 20
    wrist = rig.pos["wrist_r"]
    positions = []
    for k in range(n + 1):
        t = k / n
        pose = hand_pose(rig, "player_HOLD_FORM_MORTAR", t)
        reach = smooth(t, 0.0, 0.35) if t < 0.7 else 1.0 - smooth(t, 0.7, 1.0)
        tipping = smooth(t, 0.35, 0.55) if t < 0.6 else 1.0 - smooth(t, 0.6, 0.75)
        pose.set("wrist_r", "local", qeuler(x=CONTAINER_UPRIGHT + CONTAINER_TIP * tipping))
        c.key(t * length, pose)
        positions.append(tuple(wrist[i] + POUR_REACH[i] * reach for i in range(3)))
    return with_wrist_positions(rig, c, positions)


def hands(out):
    rig = Rig(os.path.join(ROOT, "content/templates/Hands.json"))
    names = []
    with open(HANDS_FILE, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                name, kind = line.split()
                names.append((name, kind == "loop" or name.endswith("_loop")))
    bones = [b for b in rig.under("forearm_r") if b not in ("forearm_r", "grabTarget_r")]
    for name, loop in names:
        length = round(2.8 + 0.6 * seed(name), 2) if loop else round(0.8 + 0.4 * seed(name), 2)
        c = ClipBuilder(rig, f"hands/{name}_r", length, bones)
        n = 8
        for k in range(n + 1):
            c.key(k / n * length, hand_pose(rig, name, k / n))
        clip = c.to_json()
        two_hands = None
        if name in PESTLE_STATES:
            two_hands = (PESTLE_STATES[name], "player_HOLD_FORM_MORTAR",
                         tool_clip(rig, name, length, bones, loop, PESTLE_REACH, PESTLE_CIRCLE))
        elif name in SPOON_STATES:
            two_hands = (SPOON_STATES[name], "player_HOLD_FORM_MIXING_BOWL",
                         tool_clip(rig, name, length, bones, loop, SPOON_REACH, SPOON_CIRCLE))
        elif name in POUR_STATES:
            two_hands = (POUR_STATES[name], "player_HOLD_FORM_MIXING_BOWL", pour_clip(rig, name, length, bones))
        if two_hands:
            # The other hand keeps its container upright; the working hand is not a mirror of it.
            side, hold, tool = two_hands
            m = ClipBuilder(rig, f"hands/{name}_r", length, bones)
            for k in range(n + 1):
                m.key(k / n * length, hand_pose(rig, hold, k / n))
            held = m.to_json()
            if side == "r":
                right, left = tool, mirror_clip(rig, held, f"hands/{name}_l")
            else:
                right, left = held, mirror_clip(rig, tool, f"hands/{name}_l")
            write_json(os.path.join(out, "clips/hands", name + "_r.json"), right)
            write_json(os.path.join(out, "clips/hands", name + "_l.json"), left)
            continue
        write_json(os.path.join(out, "clips/hands", name + "_r.json"), clip)
        write_json(os.path.join(out, "clips/hands", name + "_l.json"), mirror_clip(rig, clip, f"hands/{name}_l"))

    def layer(side):
        return {"name": "right hand" if side == "r" else "left hand", "weight": 1.0,
                "mask": [f"forearm_{side}/*", f"-forearm_{side}", f"-grabTarget_{side}"],
                "default": "player_idle_loop",
                "states": [{"name": n, "clip": f"hands/{n}_{side}", "loop": loop} for n, loop in names]}

    ctrl = {"name": "hands", "parameters": [{"name": p, "default": 0} for p in PARAMETERS],
            "layers": [layer("r"), layer("l")]}
    write_json(os.path.join(out, "hands.controller.json"), ctrl, compact_states=True)
    return len(names) * 2


# ---------------------------------------------------------------------------------------------
# The pause book (content/templates/PauseBook.json): its left half swings about the spine on
# the "Hinge" bone, lying on the right half when closed (180 degrees) and open beside it (0).

BOOK_SWING = 0.6  # seconds; the book waits 1 s for its animation


def book(out):
    keys = 8
    def swing(start, end):
        rotation = []
        for i in range(keys + 1):
            t = i / keys
            eased = t * t * (3 - 2 * t)
            angle = start + (end - start) * eased
            rotation += [round5(BOOK_SWING * t)] + [round5(c) for c in qaxis((0, 1, 0), angle)]
        return {"length": BOOK_SWING, "bones": [{"path": "Model/Hinge", "rotation": rotation}]}
    for state, (start, end) in (("open", (180, 0)), ("close", (0, 180))):
        clip = swing(start, end)
        write_json(os.path.join(out, "clips", "book", state + ".json"),
                   {"name": "book/" + state, "length": clip["length"], "bones": clip["bones"]})
    ctrl = {"name": "book", "layers": [{"name": "book", "weight": 1.0, "default": "close", "states": [
        {"name": "open", "clip": "book/open", "loop": False}, {"name": "close", "clip": "book/close", "loop": False}]}]}
    write_json(os.path.join(out, "book.controller.json"), ctrl, compact_states=True)
    return 2


# ---------------------------------------------------------------------------------------------
# Output.


def write_json(path, obj, compact_states=False):
    """One record per line below the top level (states one per line inside layers), so diffs
    stay readable."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    dumps = lambda o: json.dumps(o, ensure_ascii=False, separators=(", ", ": "))

    def records(lines, indent, key, items, tail, expand=None):
        lines.append(f"{indent}{dumps(key)}: [")
        for j, e in enumerate(items):
            comma = "," if j + 1 < len(items) else ""
            if expand:
                lines.append(indent + "    {")
                fields = list(e.items())
                for m, (k, v) in enumerate(fields):
                    ftail = "," if m + 1 < len(fields) else ""
                    if k == expand:
                        records(lines, indent + "        ", k, v, ftail)
                    else:
                        lines.append(f"{indent}        {dumps(k)}: {dumps(v)}{ftail}")
                lines.append(indent + "    }" + comma)
            else:
                lines.append(indent + "    " + dumps(e) + comma)
        lines.append(indent + "]" + tail)

    lines = ["{"]
    items = list(obj.items())
    for i, (k, v) in enumerate(items):
        tail = "," if i + 1 < len(items) else ""
        if isinstance(v, list) and v and isinstance(v[0], dict):
            records(lines, "    ", k, v, tail, "states" if compact_states and k == "layers" else None)
        else:
            lines.append(f"    {dumps(k)}: {dumps(v)}{tail}")
    lines.append("}")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "content/animation"), help="folder to write into")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    # Everything in the folder is this script's: start clean so renamed states leave nothing behind.
    for sub in ("clips",):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
    for f in ("companion.controller.json", "hands.controller.json", "book.controller.json"):
        if os.path.exists(os.path.join(out, f)):
            os.remove(os.path.join(out, f))
    n = companion(out)
    n += hands(out)
    n += book(out)
    print(f"wrote {n} clips and 3 controllers to {out}")


if __name__ == "__main__":
    main()
