#!/usr/bin/env python3
"""Writes the companion's physical body (the "Marionel" object) into content/templates/Companion.json:
sixteen muscles on the rig's bones, each a rigid body with its collider and a configurable joint to
its parent muscle, in the order the game addresses them. Run again after the rig changes."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_animation_clips import Rig, qinv, qrot  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEMPLATE = os.path.join(ROOT, "content", "templates", "Companion.json")
BODY_LAYER = 8  # bodyPartItems: the player's hands find her body parts there

# name, bone, parent muscle, group, mass, collider, angular limits (lowX, highX, y, z), always-on limits
# Colliders: ("capsule", radius, height, centre) along the bone's +y, or ("box", size, centre), bone frame.
# ("wbox", size, centre): a box given in the root's axes at rest (the feet).
SIDE = {"l": -1, "r": 1}
# Muscles whose contacts reach the companion, with the body part they report (the template root has
# the id "companion"). The hands name her palms to what touches them (the spoon paints her finger
# nails through them).
RELAYS = {"head": "HEAD", "spine1": "TORSO", "foot_r": "RIGHT_FOOT", "foot_l": "LEFT_FOOT",
          "hand_r": "RIGHT_PALM", "hand_l": "LEFT_PALM"}


def muscles():
    out = [
        ("spine1", "spine1", None, "Hips", 8.0, ("box", (0.26, 0.14, 0.18), (0, 0.04, 0)), (-20, 20, 20, 20), False),
        ("spine2", "spine2", "spine1", "Spine", 6.0, ("box", (0.22, 0.15, 0.16), (0, 0.08, 0)), (-25, 25, 25, 20), False),
        ("spine3", "spine3", "spine2", "Spine", 6.0, ("box", (0.25, 0.17, 0.17), (0, 0.09, 0)), (-25, 25, 25, 20), False),
        ("head", "head", "spine3", "Head", 4.0, ("capsule", 0.1, 0.24, (0, 0.1, 0.01)), (-40, 40, 50, 30), True),
    ]
    arms, legs = [], []
    for s in ("l", "r"):
        arms += [
            ("upperArm_" + s, "armControl_" + s, "spine3", "Arm", 1.8, ("capsule", 0.042, 0.3, (0, 0.125, 0)), (-90, 90, 80, 80), False),
            ("forearm_" + s, "forearmControl_" + s, "upperArm_" + s, "Arm", 1.2, ("capsule", 0.033, 0.25, (0, 0.11, 0)), (-150, 150, 10, 10), True),
            ("hand_" + s, "hand_" + s, "forearm_" + s, "Hand", 0.5, ("box", (0.075, 0.1, 0.03), (0, 0.05, 0)), (-70, 70, 30, 40), False),
        ]
        legs += [
            ("thigh_" + s, "thigh_" + s, "spine1", "Leg", 5.0, ("capsule", 0.06, 0.38, (0, 0.18, 0)), (-100, 100, 40, 40), False),
            ("shin_" + s, "shin_" + s, "thigh_" + s, "Leg", 3.0, ("capsule", 0.045, 0.36, (0, 0.175, 0)), (-150, 150, 5, 5), True),
            ("foot_" + s, "foot_" + s, "shin_" + s, "Foot", 0.8, ("wbox", (0.08, 0.06, 0.2), (0, -0.03, 0.05)), (-45, 45, 20, 20), False),
        ]
    return out + arms + legs


# Her arm parts as items the player can take ("@0" is the template's root, the companion). The first
# muscle of a limb is the one the holder pulls at.
INDEX = {name: i for i, (name, *_) in enumerate(muscles())}


def arm_parts(name):
    part, _, side = name.partition("_")
    if part not in ("hand", "forearm"):
        return []
    limb = [INDEX[p + "_" + side] for p in ("hand", "forearm", "upperArm")]
    if part == "forearm":
        limb = limb[1:] + limb[:1]
    return [{"type": "BodyPartItem", "m_settings": "CompanionBodyPart", "spawnSleepMode": "NONE", "limbMuscleIndices": limb,
             "rightSide": side == "r", "partOfAnArm": True, "isHand": part == "hand"}]


# Her holders: shoulder holders on her upper arms (slots 3, 4); her hand holders (slots 1, 2) are
# the template's own "Right/Left Hand Holder" objects.
HAND_HOLDERS = ["rightHandHolder", "leftHandHolder"]
HOLDERS = [("upperArm_r", "ShoulderState", "SHOULDER_RIGHT"), ("upperArm_l", "ShoulderState", "SHOULDER_LEFT")]


def holders(name):
    return [{"type": kind, "m_owner": "@0", "m_occupation": slot} for muscle, kind, slot in HOLDERS if muscle == name]


def collider(spec, world_rot):
    kind = spec[0]
    if kind == "capsule":
        return {"type": "CapsuleCollider", "m_radius": spec[1], "m_height": spec[2], "m_direction": 1, "m_center": list(spec[3])}
    if kind == "box":
        return {"type": "BoxCollider", "m_size": list(spec[1]), "m_center": list(spec[2])}
    inv = qinv(world_rot)
    size = [abs(c) for c in qrot(inv, spec[1])]
    centre = qrot(inv, spec[2])
    return {"type": "BoxCollider", "m_size": [round(c, 5) for c in size], "m_center": [round(c, 5) for c in centre]}


def main():
    rig = Rig(TEMPLATE)
    objects, records = [], []
    for name, bone, parent, group, mass, col, lim, always in muscles():
        rot = rig.W0[bone]
        joint = {
            "type": "ConfigurableJoint",
            "m_axis": [1, 0, 0], "m_secondaryAxis": [0, 1, 0],
            "m_xMotion": "LOCKED", "m_yMotion": "LOCKED", "m_zMotion": "LOCKED",
            "m_angularXMotion": "LIMITED", "m_angularYMotion": "LIMITED", "m_angularZMotion": "LIMITED",
            "m_lowAngularXLimit": {"limit": lim[0]}, "m_highAngularXLimit": {"limit": lim[1]},
            "m_angularYLimit": {"limit": lim[2]}, "m_angularZLimit": {"limit": lim[3]},
            "m_rotationDriveMode": "SLERP",
        }
        if parent:
            joint["m_connectedBody"] = "#muscle_" + parent
        else:  # the root is held by nothing: it moves and turns freely
            for k in ("m_xMotion", "m_yMotion", "m_zMotion", "m_angularXMotion", "m_angularYMotion", "m_angularZMotion"):
                joint[k] = "FREE"
        components = [{"type": "Rigidbody", "m_mass": mass, "m_angularDrag": 0.05}, collider(col, rot), joint]
        if name in RELAYS:
            components.append({"type": "CharacterCollisionCallback", "m_owner": "#companion", "m_collisionPart": RELAYS[name]})
        objects.append({
            "name": "ragdoll_" + name, "id": "muscle_" + name, "layer": BODY_LAYER,
            "position": [round(c, 6) for c in rig.P0[bone]], "rotation": [round(c, 6) for c in rot],
            "components": components + arm_parts(name) + holders(name),
        })
        ignores = {"Arm": ["Spine"], "Head": ["Spine"], "Leg": ["Hips"]}.get(group, [])
        records.append({
            "joint": "#muscle_" + name, "target": "#" + bone,
            "props": {"group": group, "alwaysOnAngularLimits": always, "internalCollisionIgnores": {"groups": ignores}},
        })
    d = lambda o: json.dumps(o, separators=(", ", ": "))
    lines = ["        {", '            "name": "Marionel",', '            "id": "marionel",', '            "components": [',
             '                {"type": "Marionel", "targetRoot": "#anchor", "muscles": [']
    lines += ["                    " + d(r) + ("," if i + 1 < len(records) else "") for i, r in enumerate(records)]
    lines += ["                ]}", "            ],", '            "children": [']
    for i, o in enumerate(objects):
        comps = o.pop("components")
        head = d(o)[:-1]
        lines.append("                " + head + ', "components": [')
        lines += ["                    " + d(c) + ("," if k + 1 < len(comps) else "") for k, c in enumerate(comps)]
        lines.append("                ]}" + ("," if i + 1 < len(objects) else ""))
    lines += ["            ]", "        }"]
    # The body is the template root's last child: cut an earlier one and write it again, leaving
    # the rest of the file as it is.
    with open(TEMPLATE, encoding="utf-8") as f:
        text = f.read()
    mark = '\n        {\n            "name": "Marionel",'
    if mark in text:
        text = text[:text.index(mark)].rstrip().rstrip(",")
    else:
        text = text.rstrip()
        assert text.endswith("]\n}"), "unexpected end of the template"
        text = text[: -len("]\n}")].rstrip()
    text += ",\n" + "\n".join(lines) + "\n    ]\n}\n"
    # Every target bone needs an id for the body's references.
    for _, bone, *_ in muscles():
        plain = '"name": "%s"' % bone
        if '"id": "%s"' % bone not in text:
            assert plain in text, bone
            text = text.replace(plain, plain + ', "id": "%s"' % bone, 1)
    # The companion's holder slots point at them.
    slots = '"m_occupyStates": [null, ' + ", ".join(['"#%s"' % h for h in HAND_HOLDERS] +
                                                    ['"#muscle_%s"' % m for m, *_ in HOLDERS]) + "]"
    comp = '"type": "Companion",\n'
    start = text.index(comp) + len(comp)
    line_end = text.index("\n", text.index('"m_occupyStates"', start)) if '"m_occupyStates"' in text[start:text.index("}", start)] else None
    indent = "            "
    if line_end is None:
        text = text[:start] + indent + slots + ",\n" + text[start:]
    else:
        begin = text.rindex("\n", 0, line_end) + 1
        text = text[:begin] + indent + slots + "," + text[line_end:]
    json.loads(text)
    with open(TEMPLATE, "w", encoding="utf-8") as f:
        f.write(text)

if __name__ == "__main__":
    main()
