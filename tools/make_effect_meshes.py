#!/usr/bin/env python3
"""Writes the effects' meshes as Ogre XML (up is +z); tools/make_sample_mesh.sh
turns them into .mesh files.

- data/data/meshes/misc/tracer.mesh.xml: a tracer's strip, a thin box from x
  0 to 1 (y and z from -0.05 to 0.05), so that a tracer node's x scale is the
  tracer's length; u runs 0 to 1 along it (the beam material repeats its
  pattern by the length it is given), v across. Its material is the red
  beam's; a blueprint may give it another."""
import os

from make_tree_water_meshes import ROOT, box, f, mesh_document

HALF_WIDTH = 0.05


def strip_xml(material, length=1.0, half=HALF_WIDTH):
    vertices, triangles = [], []
    for corners, normal in box(0.0, length, -half, half, -half, half):
        first = len(vertices)
        # Along the strip u follows x; across it v takes 0 on one edge and
        # 1 on the other (the ends' faces are too small to show it).
        for index, p in enumerate(corners):
            u = p[0] / length
            v = 1.0 if index in (0, 1) else 0.0
            vertices.append((p, normal, (u, v)))
        triangles += [(first, first + 1, first + 2), (first, first + 2, first + 3)]
    return mesh_document(material, triangles,
                         'positions="true" normals="true" texture_coords="1" texture_coord_dimensions_0="2"',
                         [['<position x="%s" y="%s" z="%s" />' % tuple(f(c) for c in p),
                           '<normal x="%s" y="%s" z="%s" />' % tuple(f(c) for c in n),
                           '<texcoord u="%s" v="%s" />' % (f(u), f(v))] for p, n, (u, v) in vertices])


def main():
    misc = os.path.join(ROOT, "data/data/meshes/misc")
    os.makedirs(misc, exist_ok=True)
    with open(os.path.join(misc, "tracer.mesh.xml"), "w") as out:
        out.write(strip_xml("fx/beam_red"))


if __name__ == "__main__":
    main()
