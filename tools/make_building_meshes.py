#!/usr/bin/env python3
"""Writes the Ogre XML sources of box-shaped building chunks.

Every chunk of a building shares the building's transform, so each chunk's
mesh carries its own place: a box from its minimum to its maximum corner in
the building's frame. tools/make_sample_mesh.sh turns the sources into
".mesh" files and tools/make_nxs.sh into their collision hulls
("<stem>_c1.nxs").

    make_building_meshes.py            the sample building and the tests' blocks
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (folder, stem, material, minimum corner, maximum corner)
SAMPLE = [
    # The sample's tower: two columns of three blocks, 1.5 on every side.
    ("data/data/meshes/buildings", "tower_block1", "Sample/LitOrange", (-1.5, -0.75, 0), (0, 0.75, 1.5)),
    ("data/data/meshes/buildings", "tower_block2", "Sample/LitOrange", (0, -0.75, 0), (1.5, 0.75, 1.5)),
    ("data/data/meshes/buildings", "tower_block3", "Sample/LitOrange", (-1.5, -0.75, 1.5), (0, 0.75, 3)),
    ("data/data/meshes/buildings", "tower_block4", "Sample/LitOrange", (0, -0.75, 1.5), (1.5, 0.75, 3)),
    ("data/data/meshes/buildings", "tower_block5", "Sample/LitOrange", (-1.5, -0.75, 3), (0, 0.75, 4.5)),
    ("data/data/meshes/buildings", "tower_block6", "Sample/LitOrange", (0, -0.75, 3), (1.5, 0.75, 4.5)),
]
TESTS = [
    # Two blocks side by side: the first on the ground, the second beside it.
    ("tests/data/buildings", "block_a", "Physics/Fixture", (0, 0, 0), (4, 3, 3)),
    ("tests/data/buildings", "block_b", "Physics/Fixture", (4, 0, 0), (8, 3, 3)),
]

# Each face: its normal, then its four corners as (x, y, z) picks of
# (minimum 0, maximum 1), counter-clockwise seen from outside.
FACES = [
    ((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
    ((0, 0, -1), [(0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0)]),
    ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)]),
    ((0, 1, 0), [(1, 1, 0), (0, 1, 0), (0, 1, 1), (1, 1, 1)]),
    ((-1, 0, 0), [(0, 1, 0), (0, 0, 0), (0, 0, 1), (0, 1, 1)]),
    ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]),
]
UVS = [(0, 1), (1, 1), (1, 0), (0, 0)]


def number(value):
    text = "%g" % value
    return "0" if text == "-0" else text


def box_xml(material, low, high):
    faces = []
    vertices = []
    for normal, corners in FACES:
        base = len(vertices)
        for (px, py, pz), (u, v) in zip(corners, UVS):
            point = [(low, high)[pick][axis] for axis, pick in enumerate((px, py, pz))]
            vertices.append((point, normal, (u, v)))
        faces.append((base, base + 1, base + 2))
        faces.append((base, base + 2, base + 3))
    lines = ["<mesh>", "    <submeshes>",
             '        <submesh material="%s" usesharedvertices="false" use32bitindexes="false" '
             'operationtype="triangle_list">' % material,
             '            <faces count="%d">' % len(faces)]
    for a, b, c in faces:
        lines.append('                <face v1="%d" v2="%d" v3="%d" />' % (a, b, c))
    lines += ["            </faces>", '            <geometry vertexcount="%d">' % len(vertices),
              '                <vertexbuffer positions="true" normals="true" texture_coords="1" '
              'texture_coord_dimensions_0="2">']
    for point, normal, uv in vertices:
        lines += ["                    <vertex>",
                  '                        <position x="%s" y="%s" z="%s" />' % tuple(map(number, point)),
                  '                        <normal x="%s" y="%s" z="%s" />' % tuple(map(number, normal)),
                  '                        <texcoord u="%s" v="%s" />' % tuple(map(number, uv)),
                  "                    </vertex>"]
    lines += ["                </vertexbuffer>", "            </geometry>", "        </submesh>",
              "    </submeshes>", "</mesh>", ""]
    return "\n".join(lines)


def main():
    for folder, stem, material, low, high in SAMPLE + TESTS:
        path = os.path.join(ROOT, folder, stem + ".mesh.xml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(box_xml(material, low, high))
    return 0


if __name__ == "__main__":
    sys.exit(main())
