#!/usr/bin/env python3
"""Writes the sample level's tree and water meshes as Ogre XML (up is +z);
tools/make_sample_mesh.sh turns them into .mesh files.

- data/data/models/tree_pine.mesh.xml: a standing pine, 6 high and centred on
  its entity (the trunk's foot at z = -3): a brown trunk box and a green crown
  of two stacked pyramids, coloured by its vertices.
- tree_pine_trunk.mesh.xml: the same tree above its stump, the body a fallen
  tree keeps.
- tree_pine_root.mesh.xml: the stump a broken tree leaves (its foot at z = -3).
- water_plane.mesh.xml: the water surface, a 16 x 12 grid of quads in world
  units from (0, 0) on, which the water material displaces by the simulated
  heights.
- data/data/meshes/volumes/water_blue_deep.mesh.xml: the plain water a
  volume shows when its level has no ".water" file: the top and sides of a
  20 x 20 x 2 box centred on its entity, deep blue and a little translucent.
- data/data/meshes/decals/scorch.mesh.xml: a scorch mark, a unit square
  lying 0.02 above its entity's point, dark and translucent towards its rim
  (a decal's node scales it to the decal's size)."""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEIGHT = 6.0
FOOT = -HEIGHT / 2
STUMP = 0.5
TRUNK = 0.35
BARK = (0.45, 0.3, 0.15, 1.0)
NEEDLES = (0.15, 0.5, 0.2, 1.0)
CROWN = [(0.8, 1.6, 3.4), (2.9, 1.1, 2.6)]  # (base height above the foot, half width, height)


def box(x0, x1, y0, y1, z0, z1):
    c = {
        "+z": [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
        "-z": [(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)],
        "+x": [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
        "-x": [(x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1)],
        "+y": [(x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1)],
        "-y": [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
    }
    n = {"+z": (0, 0, 1), "-z": (0, 0, -1), "+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0), "-y": (0, -1, 0)}
    return [(c[k], n[k]) for k in c]


def pyramid(half, base, height):
    apex = (0.0, 0.0, base + height)
    ring = [(-half, -half, base), (half, -half, base), (half, half, base), (-half, half, base)]
    faces = [([ring[3], ring[2], ring[1], ring[0]], (0, 0, -1))]
    for i in range(4):
        a, b = ring[i], ring[(i + 1) % 4]
        u = [b[j] - a[j] for j in range(3)]
        v = [apex[j] - a[j] for j in range(3)]
        normal = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(x * x for x in normal))
        faces.append(([a, b, apex], tuple(x / length for x in normal)))
    return faces


def f(value):
    text = ("%.5f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def mesh_document(material, triangles, buffer, vertices):
    """One submesh's Ogre XML: its triangles, then its vertices, each a list of
    element lines (position, normal, ...), in a vertex buffer whose attribute
    text is buffer."""
    lines = ["<mesh>", "    <submeshes>",
             '        <submesh material="%s" usesharedvertices="false" use32bitindexes="false" '
             'operationtype="triangle_list">' % material,
             '            <faces count="%d">' % len(triangles)]
    lines += ['                <face v1="%d" v2="%d" v3="%d" />' % t for t in triangles]
    lines += ["            </faces>", '            <geometry vertexcount="%d">' % len(vertices),
              "                <vertexbuffer %s>" % buffer]
    for elements in vertices:
        lines += ["                    <vertex>"] + ["                        " + e for e in elements] + \
                 ["                    </vertex>"]
    lines += ["                </vertexbuffer>", "            </geometry>", "        </submesh>", "    </submeshes>",
              "</mesh>", ""]
    return "\n".join(lines)


def mesh_xml(material, parts):
    vertices, triangles = [], []
    for faces, colour in parts:
        for corners, normal in faces:
            first = len(vertices)
            vertices += [(p, normal, colour) for p in corners]
            triangles.append((first, first + 1, first + 2))
            if len(corners) == 4:
                triangles.append((first, first + 2, first + 3))
    return mesh_document(material, triangles, 'positions="true" normals="true" colours_diffuse="true"',
                         [['<position x="%s" y="%s" z="%s" />' % tuple(f(v) for v in p),
                           '<normal x="%s" y="%s" z="%s" />' % tuple(f(v) for v in n),
                           '<colour_diffuse value="%s %s %s %s" />' % tuple(f(v) for v in c)]
                          for p, n, c in vertices])


def tree(from_height):
    parts = [(box(-TRUNK / 2, TRUNK / 2, -TRUNK / 2, TRUNK / 2, FOOT + from_height, FOOT + 3.2), BARK)]
    for base, half, height in CROWN:
        parts.append((pyramid(half, FOOT + base, height), NEEDLES))
    return parts


def water_plane(width=16, height=12):
    vertices, triangles = [], []
    for y in range(height + 1):
        for x in range(width + 1):
            vertices.append((x, y))
    for y in range(height):
        for x in range(width):
            a = y * (width + 1) + x
            triangles += [(a, a + 1, a + width + 2), (a, a + width + 2, a + width + 1)]
    return mesh_document("water/surface", triangles, 'positions="true" normals="true"',
                         [['<position x="%d" y="%d" z="0" />' % (x, y), '<normal x="0" y="0" z="1" />']
                          for x, y in vertices])


def scorch_xml(rings=8):
    """A disc of triangles round a dark centre, fading to clear at its rim."""
    vertices = [((0.0, 0.0, 0.02), (0.05, 0.04, 0.03, 0.9))]
    for i in range(rings * 2):
        a = math.pi * 2 * i / (rings * 2)
        r = 0.5 if i % 2 == 0 else 0.42
        vertices.append(((r * math.cos(a), r * math.sin(a), 0.02), (0.08, 0.06, 0.04, 0.0)))
    triangles = [(0, 1 + i, 1 + (i + 1) % (rings * 2)) for i in range(rings * 2)]
    return mesh_document("decals/scorch", triangles, 'positions="true" normals="true" colours_diffuse="true"',
                         [['<position x="%s" y="%s" z="%s" />' % tuple(f(v) for v in p), '<normal x="0" y="0" z="1" />',
                           '<colour_diffuse value="%s %s %s %s" />' % tuple(f(v) for v in c)] for p, c in vertices])


def main():
    models = os.path.join(ROOT, "data/data/models")
    outputs = {
        "tree_pine.mesh.xml": mesh_xml("tree_pine", tree(0.0)),
        "tree_pine_trunk.mesh.xml": mesh_xml("tree_pine", tree(STUMP)),
        "tree_pine_root.mesh.xml": mesh_xml("tree_pine", [(box(-TRUNK / 2, TRUNK / 2, -TRUNK / 2, TRUNK / 2, FOOT,
                                                               FOOT + STUMP), BARK)]),
        "water_plane.mesh.xml": water_plane(),
    }
    volumes = os.path.join(ROOT, "data/data/meshes/volumes")
    os.makedirs(volumes, exist_ok=True)
    deep = [face for face in box(-10, 10, -10, 10, -1, 1) if face[1] != (0, 0, -1)]
    with open(os.path.join(volumes, "water_blue_deep.mesh.xml"), "w") as out:
        out.write(mesh_xml("base/unlit_water", [(deep, (0.05, 0.15, 0.45, 0.85))]))
    decals = os.path.join(ROOT, "data/data/meshes/decals")
    os.makedirs(decals, exist_ok=True)
    with open(os.path.join(decals, "scorch.mesh.xml"), "w") as out:
        out.write(scorch_xml())
    for name, text in outputs.items():
        with open(os.path.join(models, name), "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
