#!/usr/bin/env python3
"""Writes the canyon's house (content/templates/House.json): floor, walls, roof, the kitchen
counter with its sink and valves.

The house stands east of the start, its front doorway in the west wall facing the start. Two
rooms: the kitchen (west, entered through the front doorway) and the bedroom (east, through the
bedroom doorway in the wall between them). Each room has an open window in the north wall, its
sill 1 m above the floor and open to 1.8 m, so someone outside can point in over the sill.

Walls, floor, roof and counter are static boxes on the walls layer: the navigation bake and
wall rays see them. Doorways are wide enough for a companion's navigation agent
(content/settings/navigation.json: 0.2 m radius). Lengths are metres in the house's own frame,
whose origin is the ground at the house's south-west outer corner; the scene places it.

    scripts/make_house.py [content folder]
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WALLS_LAYER = 11
ITEMS_LAYER = 12

# The house's frame: x east, z north, y up; the ground at y = 0.
WIDTH = 8.0        # x
DEPTH = 7.0        # z
WALL = 0.2         # thickness
HEIGHT = 2.6       # floor to roof
FLOOR = 0.02       # floor slab on the ground
DOOR_HEIGHT = 2.1
SILL = 1.0         # window sill above the floor
WINDOW_TOP = 1.8   # window top above the floor
FRONT_DOOR = (3.0, 4.1)     # z range of the front doorway (west wall)
INNER_X = 4.0               # the wall between kitchen and bedroom
BEDROOM_DOOR = (1.5, 2.5)   # z range of the bedroom doorway
KITCHEN_WINDOW = (1.2, 2.2)  # x range in the north wall, over the sink
BEDROOM_WINDOW = (5.5, 6.5)  # x range in the north wall

WALL_COLOR = [0.86, 0.8, 0.7]
FLOOR_COLOR = [0.55, 0.4, 0.26]
ROOF_COLOR = [0.45, 0.24, 0.2]
COUNTER_COLOR = [0.62, 0.5, 0.38]
TOP_COLOR = [0.9, 0.9, 0.88]


def r4(v):
    v = round(v, 4)
    return 0.0 if v == 0 else v


def box(name, x0, x1, y0, y1, z0, z1, color, layer=WALLS_LAYER, collider=True):
    """An axis-aligned box between the given corners."""
    comps = [
        {"type": "MeshFilter", "m_mesh": "Cube"},
        {"type": "MeshRenderer", "m_materials": [{"m_shader": "Lit", "m_color": color}]},
    ]
    if collider:
        comps.append({"type": "BoxCollider", "m_size": [1, 1, 1]})
    return {
        "name": name,
        "layer": layer,
        "position": [r4((x0 + x1) / 2), r4((y0 + y1) / 2), r4((z0 + z1) / 2)],
        "scale": [r4(x1 - x0), r4(y1 - y0), r4(z1 - z0)],
        "components": comps,
    }


def wall_x(name, x, z0, z1, openings):
    """A wall along z at x, from z0 to z1, with openings (z0, z1, y0, y1) cut out of it."""
    return wall(name, openings, z0, z1, lambda a, b, y0, y1, part: box(
        f"{name} {part}", x - WALL / 2, x + WALL / 2, y0, y1, a, b, WALL_COLOR))


def wall_z(name, z, x0, x1, openings):
    """A wall along x at z, from x0 to x1, with openings (x0, x1, y0, y1) cut out of it."""
    return wall(name, openings, x0, x1, lambda a, b, y0, y1, part: box(
        f"{name} {part}", a, b, y0, y1, z - WALL / 2, z + WALL / 2, WALL_COLOR))


def wall(name, openings, start, end, make):
    top = FLOOR + HEIGHT
    parts, at, n = [], start, 1
    for (a, b, y0, y1) in sorted(openings):
        if a > at:
            parts.append(make(at, a, FLOOR, top, n))
            n += 1
        if y0 > FLOOR:
            parts.append(make(a, b, FLOOR, y0, f"{n} below"))
        if y1 < top:
            parts.append(make(a, b, y1, top, f"{n} above"))
        n += 1
        at = b
    if end > at:
        parts.append(make(at, end, FLOOR, top, n))
    return parts


def counter():
    """The kitchen counter along the north wall: two tops either side of a sink basin 15 cm
    lower, and the basin's lips."""
    z0, z1 = DEPTH - WALL / 2 - 0.6, DEPTH - WALL / 2
    top = FLOOR + 0.9
    basin = top - 0.15
    left = (WALL / 2, 1.3)
    sink = (1.3, 2.1)
    right = (2.1, 3.6)
    parts = [
        box("Counter Left", left[0], left[1], 0, top, z0, z1, COUNTER_COLOR),
        box("Counter Right", right[0], right[1], 0, top, z0, z1, COUNTER_COLOR),
        box("Sink Cabinet", sink[0], sink[1], 0, basin, z0, z1, COUNTER_COLOR),
        box("Sink Front Lip", sink[0], sink[1], basin, top, z0, z0 + 0.05, TOP_COLOR),
        box("Sink Back Lip", sink[0], sink[1], basin, top, z1 - 0.05, z1, TOP_COLOR),
        box("Counter Left Top", left[0], left[1], top - 0.03, top + 0.005, z0 - 0.02, z1, TOP_COLOR, collider=False),
        box("Counter Right Top", right[0], right[1], top - 0.03, top + 0.005, z0 - 0.02, z1, TOP_COLOR, collider=False),
        box("Sink Basin", sink[0] + 0.01, sink[1] - 0.01, basin - 0.01, basin + 0.002, z0 + 0.05, z1 - 0.05,
            [0.7, 0.74, 0.78], collider=False),
    ]
    return parts, (sum(sink) / 2, basin, (z0 + z1) / 2), top


def sink(centre, top):
    """The spout over the basin, a little toward its front (a hand over the counter's edge sets
    a cup under it), its stream and sound, the faucet and two valves."""
    x, basin, z = centre
    spout = [x, r4(basin + 0.4), r4(z - 0.18)]
    back = DEPTH - WALL / 2 - 0.04
    faucet_color = [0.72, 0.74, 0.78]
    node = {
        "name": "Sink",
        "id": "sink",
        "position": spout,
        "components": [
            {"type": "Sink", "targetsSceneAsset": True, "flowPsys": "#sinkStream", "spigotAudioSource": "#sinkSound"}
        ],
        "children": [
            {
                "name": "Stream",
                "id": "sinkStream",
                "rotation": [180, 0, 0],
                "components": [
                    {"type": "ParticleSystem", "m_startSize": {"min": 0.025, "max": 0.035},
                     "m_startSpeed": {"min": 0.9, "max": 1.1}, "m_startLifetime": {"min": 0.38, "max": 0.42},
                     "m_startColor": [0.72, 0.86, 1.0, 0.85], "m_gravityModifier": 1, "m_coneAngle": 2,
                     "m_emissionRate": 140, "m_maxParticles": 200, "m_scaleWithTransform": True}
                ],
            },
            {
                "name": "Stream Sound",
                "id": "sinkSound",
                "components": [
                    {"type": "AudioSource", "m_clip": "water_stream", "m_loop": True, "m_spatialBlend": 1,
                     "m_maxDistance": 16}
                ],
            },
            box("Faucet Neck", -0.012, 0.012, 0.01, 0.1, -0.012, 0.012, faucet_color, layer=0, collider=False),
        ],
    }
    # The faucet: a riser at the basin's back and an arm over to the spout (the sink's own
    # position), both in the spout's frame.
    riser_z = back - spout[2]
    node["children"].append(box("Faucet Riser", -0.015, 0.015, top - spout[1], 0.1, riser_z - 0.015, riser_z + 0.015,
                                faucet_color, layer=0, collider=False))
    node["children"].append(box("Faucet Arm", -0.012, 0.012, 0.076, 0.1, 0.0, riser_z, faucet_color, layer=0,
                                collider=False))

    def valve(name, at_x, color):
        # A tap handle on the counter top beside the basin: it turns about its local x, which
        # stands upright, and its lever points toward whoever stands at the counter.
        return {
            "name": name,
            "layer": ITEMS_LAYER,
            "position": [r4(at_x), r4(top + 0.03), r4(z - 0.12)],
            "rotation": [0, 0, 90],
            "components": [
                {"type": "Rigidbody", "m_isKinematic": True, "m_useGravity": False},
                {"type": "BoxCollider", "m_center": [0, 0, -0.03], "m_size": [0.06, 0.05, 0.1]},
                {"type": "Valve", "m_settings": "Valve", "targetsSceneAsset": True, "spawnSleepMode": "NONE",
                 "parentMechanism": "#sink", "maxRotation": 360, "m_indicatorOffset": [0.06, 0, -0.03]},
            ],
            "children": [
                {"name": "Lever", "position": [0, 0, -0.045], "scale": [0.02, 0.025, 0.08],
                 "components": [{"type": "MeshFilter", "m_mesh": "Cube"},
                                {"type": "MeshRenderer", "m_materials": [{"m_shader": "Lit", "m_color": color}]}]},
                {"name": "Hub", "rotation": [0, 0, 90], "scale": [0.045, 0.03, 0.045],
                 "components": [{"type": "MeshFilter", "m_mesh": "Cylinder"},
                                {"type": "MeshRenderer", "m_materials": [{"m_shader": "Lit", "m_color": faucet_color}]}]},
            ],
        }

    return [node, valve("Hot Valve", x - 0.52, [0.85, 0.2, 0.15]), valve("Cold Valve", x + 0.52, [0.2, 0.4, 0.9])]


def house():
    top = FLOOR + HEIGHT
    door = (FRONT_DOOR[0], FRONT_DOOR[1], FLOOR, FLOOR + DOOR_HEIGHT)
    bed_door = (BEDROOM_DOOR[0], BEDROOM_DOOR[1], FLOOR, FLOOR + DOOR_HEIGHT)
    kitchen_window = (KITCHEN_WINDOW[0], KITCHEN_WINDOW[1], FLOOR + SILL, FLOOR + WINDOW_TOP)
    bedroom_window = (BEDROOM_WINDOW[0], BEDROOM_WINDOW[1], FLOOR + SILL, FLOOR + WINDOW_TOP)
    shell = [box("Floor", 0, WIDTH, 0, FLOOR, 0, DEPTH, FLOOR_COLOR)]
    shell += wall_x("West Wall", WALL / 2, 0, DEPTH, [door])
    shell += wall_x("East Wall", WIDTH - WALL / 2, 0, DEPTH, [])
    shell += wall_z("South Wall", WALL / 2, WALL, WIDTH - WALL, [])
    shell += wall_z("North Wall", DEPTH - WALL / 2, WALL, WIDTH - WALL, [kitchen_window, bedroom_window])
    shell += wall_x("Inner Wall", INNER_X, WALL, DEPTH - WALL, [bed_door])
    shell.append(box("Roof", -0.2, WIDTH + 0.2, top, top + 0.2, -0.2, DEPTH + 0.2, ROOF_COLOR))
    parts, basin, counter_top = counter()
    # A work table along the kitchen's south wall, as high as the counter (mortar, pestle, wheat).
    table = box("Kitchen Table", 0.6, 2.2, 0, counter_top, WALL + 0.05, WALL + 0.65, COUNTER_COLOR)
    kitchen = {"name": "Kitchen", "children": parts + sink(basin, counter_top) + [table]}
    bedroom = {"name": "Bedroom", "position": [r4((INNER_X + WIDTH) / 2), 0, r4(DEPTH / 2)]}
    return {
        "name": "House",
        "children": [{"name": "Shell", "children": shell}, kitchen, bedroom],
    }


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content")
    path = os.path.join(content, "templates", "House.json")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(house(), f, indent=4)
        f.write("\n")
    print(f"wrote {path}")


if __name__ == "__main__":
    main()
