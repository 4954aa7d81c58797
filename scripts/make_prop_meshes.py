#!/usr/bin/env python3
"""Writes the props' small meshes with blend shapes into content/meshes/<name>.mesh.json.

A container's contents are a flat disc at the bottom of the container that a grow shape lifts to
the brim; "pitch+" and "pitch-" tilt its top toward -z and +z (the surface's own space, which the
game turns toward the flow). The format is the engine's mesh file (src/engine/render/Mesh.h):
flat lists of numbers, three per vector. A rerun writes the same files.

    scripts/make_prop_meshes.py [content folder]
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEGMENTS = 16


def r6(v):
    """Six decimals, and no negative zero, so the files are the same on every run."""
    v = round(v, 6)
    return 0.0 if v == 0 else v


def mesh(verts, normals, uv, tris, shapes=()):
    """A mesh file's fields: flat rounded lists, one submesh, blend shapes as (name, deltas)."""
    flat = lambda rows: [r6(c) for row in rows for c in row]
    out = {"vertices": flat(verts), "normals": flat(normals), "uv": flat(uv), "submeshes": [tris]}
    if shapes:
        out["blendShapes"] = [{"name": name, "vertices": flat(d)} for name, d in shapes]
    return out


def contents(radius, height, grow_name, tilt=0.45, lifts=()):
    """A closed column of the given radius, 1 mm high at rest. grow_name lifts the top to height;
    "pitch+" lowers the top at +z and raises it at -z by tilt x height at the rim (pitch- the
    other way); each (name, metres) of lifts is one more shape that lifts the top by that much."""
    rest = 0.001
    verts, normals, uv, tris = [], [], [], []
    top_ring, side_top = [], []

    def add(p, n, t):
        verts.append(p)
        normals.append(n)
        uv.append(t)
        return len(verts) - 1

    # Top: centre and ring (facing up).
    top_centre = add((0, rest, 0), (0, 1, 0), (0.5, 0.5))
    for i in range(SEGMENTS):
        a = 2 * math.pi * i / SEGMENTS
        x, z = math.cos(a) * radius, math.sin(a) * radius
        top_ring.append(add((x, rest, z), (0, 1, 0), (0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a))))
    # Bottom: centre and ring (facing down).
    bottom_centre = add((0, 0, 0), (0, -1, 0), (0.5, 0.5))
    bottom_ring = []
    for i in range(SEGMENTS):
        a = 2 * math.pi * i / SEGMENTS
        bottom_ring.append(add((math.cos(a) * radius, 0, math.sin(a) * radius), (0, -1, 0), (0.5, 0.5)))
    # Side: its own ring pairs (facing out).
    side_bottom = []
    for i in range(SEGMENTS):
        a = 2 * math.pi * i / SEGMENTS
        n = (math.cos(a), 0, math.sin(a))
        x, z = n[0] * radius, n[2] * radius
        side_bottom.append(add((x, 0, z), n, (i / SEGMENTS, 0)))
        side_top.append(add((x, rest, z), n, (i / SEGMENTS, 1)))

    # The engine's winding: a triangle faces the side from which it runs clockwise
    # (cross(b - a, c - a) points out of the face).
    for i in range(SEGMENTS):
        j = (i + 1) % SEGMENTS
        tris += [top_centre, top_ring[j], top_ring[i]]
        tris += [bottom_centre, bottom_ring[i], bottom_ring[j]]
        tris += [side_bottom[i], side_top[i], side_top[j]]
        tris += [side_bottom[i], side_top[j], side_bottom[j]]

    def shape(delta_of):
        out = []
        for idx, p in enumerate(verts):
            out.append(delta_of(idx, p))
        return out

    lifted = set(top_ring + side_top + [top_centre])
    grow = shape(lambda i, p: (0, height - rest if i in lifted else 0, 0))
    pitch = lambda sign: shape(lambda i, p: (0, -sign * tilt * height * p[2] / radius if i in lifted else 0, 0))
    return mesh(verts, normals, uv, tris,
                [(grow_name, grow), ("pitch+", pitch(1)), ("pitch-", pitch(-1))] +
                [(name, shape(lambda i, p, m=metres: (0, m if i in lifted else 0, 0))) for name, metres in lifts])


def sack():
    """The bag: a round sack 0.26 m high on rings of (height, radius), puckered at the neck with a
    flared lip and a cap at the neck. "open" spreads neck and lip; "full" swells the belly."""
    rings = [(0.0, 0.10), (0.12, 0.13), (0.22, 0.07), (0.26, 0.09)]
    open_r = [0.10, 0.13, 0.11, 0.15]
    full_r = [0.12, 0.17, 0.09, 0.10]
    verts, normals, uv, tris, base = [], [], [], [], []
    for k, (y, r) in enumerate(rings):
        base.append(len(verts))
        for i in range(SEGMENTS):
            a = 2 * math.pi * i / SEGMENTS
            verts.append((math.cos(a) * r, y, math.sin(a) * r))
            normals.append((math.cos(a), 0, math.sin(a)))
            uv.append((i / SEGMENTS, y / 0.26))
    for k in range(len(rings) - 1):
        for i in range(SEGMENTS):
            j = (i + 1) % SEGMENTS
            a, b, c, d = base[k] + i, base[k] + j, base[k + 1] + i, base[k + 1] + j
            tris += [a, c, d, a, d, b]
    caps = []
    for ring, y, up in ((0, 0.0, -1), (2, 0.22, 1)):
        centre = len(verts)
        verts.append((0, y, 0))
        normals.append((0, up, 0))
        uv.append((0.5, 0.5))
        caps.append(centre)
        for i in range(SEGMENTS):
            j = (i + 1) % SEGMENTS
            a, b = base[ring] + i, base[ring] + j
            tris += [centre, b, a] if up > 0 else [centre, a, b]

    def shape(radii):
        out = []
        for k, (y, r) in enumerate(rings):
            for i in range(SEGMENTS):
                a = 2 * math.pi * i / SEGMENTS
                out.append((math.cos(a) * (radii[k] - r), 0, math.sin(a) * (radii[k] - r)))
        out += [(0, 0, 0)] * len(caps)
        return out

    return mesh(verts, normals, uv, tris, [("open", shape(open_r)), ("full", shape(full_r))])


def towel(width=0.35, length=0.5, thickness=0.01, rows=6):
    """A towel hanging from its top edge (the origin) down to -length; the "heap" shape gathers it
    into a low mound around the origin, as it lies on the floor."""
    verts, normals, uv, tris = [], [], [], []
    for face, z in ((1, thickness / 2), (-1, -thickness / 2)):
        base = len(verts)
        for r in range(rows + 1):
            for c in range(2):
                x = (c - 0.5) * width
                y = -length * r / rows
                verts.append((x, y, z))
                normals.append((0, 0, face))
                uv.append((c, 1 - r / rows))
        for r in range(rows):
            a, b = base + 2 * r, base + 2 * r + 1
            d, e = a + 2, b + 2
            tris += [a, d, b, b, d, e] if face > 0 else [a, b, d, b, e, d]
    heap = []
    for (x, y, z) in verts:
        t = -y / length  # 0 at the top edge, 1 at the bottom
        heap.append((x * 0.6 - x, 0.06 * (1 - t) + 0.01 - y, (t - 0.5) * 0.3 + z * 4 - z))
    return mesh(verts, normals, uv, tris, [("heap", heap)])


def fruit(radii, subdivisions):
    """A closed ellipsoid of the given radii made from an icosahedron split subdivisions times
    (20 x 4^n triangles), faces outward, with smooth normals and a spherical texture mapping; one
    submesh, the skin, so a cut's faces go to the second."""
    t = (1 + math.sqrt(5)) / 2
    verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
             (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    verts = [tuple(c / math.sqrt(sum(x * x for x in v)) for c in v) for v in verts]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5),
             (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(subdivisions):
        middle = {}

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in middle:
                m = [(verts[a][i] + verts[b][i]) / 2 for i in range(3)]
                length = math.sqrt(sum(x * x for x in m))
                verts.append(tuple(x / length for x in m))
                middle[key] = len(verts) - 1
            return middle[key]

        split = []
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            split += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = split
    positions = [tuple(v[i] * radii[i] for i in range(3)) for v in verts]
    tris = []
    for a, b, c in faces:
        pa, pb, pc = positions[a], positions[b], positions[c]
        e1 = [pb[i] - pa[i] for i in range(3)]
        e2 = [pc[i] - pa[i] for i in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        centre = [pa[i] + pb[i] + pc[i] for i in range(3)]
        tris += [a, b, c] if sum(n[i] * centre[i] for i in range(3)) > 0 else [a, c, b]
    vertices, normals, uv = [], [], []
    for p in positions:
        n = [p[i] / (radii[i] * radii[i]) for i in range(3)]
        length = math.sqrt(sum(x * x for x in n))
        vertices += [r6(x) for x in p]
        normals += [r6(x / length) for x in n]
        d = [p[i] / radii[i] for i in range(3)]
        uv += [r6(0.5 + math.atan2(d[2], d[0]) / (2 * math.pi)), r6(0.5 + math.asin(max(-1, min(1, d[1]))) / math.pi)]
    return {"vertices": vertices, "normals": normals, "uv": uv, "submeshes": [tris]}


MESHES = {
    # The bag, a sack that opens at the neck and swells as kinds go in.
    "Bag": sack,
    # The bathroom towel: 35 by 50 cm, hanging from its clip.
    "TowelCloth": towel,
    # The kitchen's water cup: 7 cm wide inside, 10 cm of water at the brim.
    "WaterCupContents": lambda: contents(0.034, 0.1, "waterGrow"),
    # The flour jar: 11 cm wide inside, 15 cm of flour when full.
    "FlourJarContents": lambda: contents(0.052, 0.15, "flourGrow", tilt=0.3),
    # The pot: 18 cm wide inside, 10 cm of water at the brim.
    "PotContents": lambda: contents(0.088, 0.1, "waterGrow", tilt=0.3),
    # Sliceable fruit: a 14 cm cantaloupe of 1,280 triangles and a 3.5 cm strawberry of 320.
    "Cantaloupe": lambda: fruit((0.07, 0.065, 0.07), 3),
    "StrawberryFruit": lambda: fruit((0.017, 0.02, 0.017), 2),
    # The mortar: 12 cm across inside, 7 cm of flour when full; each grain lifts it 1.2 cm.
    "MortarContents": lambda: contents(0.058, 0.07, "flourGrow", tilt=0.3,
                                       lifts=[("grains1", 0.012), ("grains2", 0.012), ("grains3", 0.012)]),
}


def write(path, mesh):
    text = json.dumps(mesh, separators=(",", ":"))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text + "\n")


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content")
    out = os.path.join(content, "meshes")
    os.makedirs(out, exist_ok=True)
    for name, make in sorted(MESHES.items()):
        write(os.path.join(out, name + ".mesh.json"), make())
    print(f"wrote {len(MESHES)} meshes to {out}")


if __name__ == "__main__":
    main()
