#!/usr/bin/env python3
"""Writes the sample level's generated assets from the numbers below:
data/data/models/sample_unit.mesh.xml (a small walker: a body box under a
pyramid head, coloured by its vertices for the G-buffer's vertex-colour
programs; tools/make_sample_mesh.sh turns it into sample_unit.mesh) and
data/data/materials/sample_ground.png (a 16 x 16 two-green checker that the
ground's G-buffer material tiles). Up is +z, as in the level."""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BODY = (0.6, 0.4, 0.8)  # width (x), depth (y), height (z) of the body box
HEAD = 0.5  # height of the pyramid above the body
BODY_COLOUR = (0.75, 0.3, 0.2, 1.0)
HEAD_COLOUR = (0.9, 0.8, 0.3, 1.0)


def box_faces(w, d, h):
    x, y = w / 2, d / 2
    corners = {
        "+z": [(-x, -y, h), (x, -y, h), (x, y, h), (-x, y, h)],
        "-z": [(-x, y, 0), (x, y, 0), (x, -y, 0), (-x, -y, 0)],
        "+x": [(x, -y, 0), (x, y, 0), (x, y, h), (x, -y, h)],
        "-x": [(-x, y, 0), (-x, -y, 0), (-x, -y, h), (-x, y, h)],
        "+y": [(x, y, 0), (-x, y, 0), (-x, y, h), (x, y, h)],
        "-y": [(-x, -y, 0), (x, -y, 0), (x, -y, h), (-x, -y, h)],
    }
    normals = {"+z": (0, 0, 1), "-z": (0, 0, -1), "+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0),
               "-y": (0, -1, 0)}
    return [(corners[k], normals[k]) for k in ("+z", "-z", "+x", "-x", "+y", "-y")]


def pyramid_faces(w, d, base, h):
    x, y = w / 2, d / 2
    apex = (0.0, 0.0, base + h)
    ring = [(-x, -y, base), (x, -y, base), (x, y, base), (-x, y, base)]
    faces = []
    for i in range(4):
        a, b = ring[i], ring[(i + 1) % 4]
        u = [b[j] - a[j] for j in range(3)]
        v = [apex[j] - a[j] for j in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(c * c for c in n))
        faces.append(([a, b, apex], tuple(c / length for c in n)))
    return faces


def mesh_xml():
    vertices = []
    triangles = []
    for corners, normal in box_faces(*BODY):
        first = len(vertices)
        for i, p in enumerate(corners):
            vertices.append((p, normal, BODY_COLOUR, (i in (1, 2), i in (2, 3))))
        triangles += [(first, first + 1, first + 2), (first, first + 2, first + 3)]
    for corners, normal in pyramid_faces(BODY[0], BODY[1], BODY[2], HEAD):
        first = len(vertices)
        for i, p in enumerate(corners):
            vertices.append((p, normal, HEAD_COLOUR, (i == 1, i == 2)))
        triangles.append((first, first + 1, first + 2))

    def f(value):
        return ("%.6f" % value).rstrip("0").rstrip(".").replace("-0", "-0") or "0"

    lines = ["<mesh>", "    <submeshes>",
             '        <submesh material="Sample/UnitDeferred" usesharedvertices="false" use32bitindexes="false" '
             'operationtype="triangle_list">',
             '            <faces count="%d">' % len(triangles)]
    lines += ['                <face v1="%d" v2="%d" v3="%d" />' % t for t in triangles]
    lines += ["            </faces>", '            <geometry vertexcount="%d">' % len(vertices),
              '                <vertexbuffer positions="true" normals="true" colours_diffuse="true" '
              'texture_coords="1" texture_coord_dimensions_0="2">']
    for p, n, c, uv in vertices:
        lines += ["                    <vertex>",
                  '                        <position x="%s" y="%s" z="%s" />' % tuple(f(v) for v in p),
                  '                        <normal x="%s" y="%s" z="%s" />' % tuple(f(v) for v in n),
                  '                        <colour_diffuse value="%s %s %s %s" />' % tuple(f(v) for v in c),
                  '                        <texcoord u="%d" v="%d" />' % (int(uv[0]), int(uv[1])),
                  "                    </vertex>"]
    lines += ["                </vertexbuffer>", "            </geometry>", "        </submesh>", "    </submeshes>",
              "</mesh>", ""]
    return "\n".join(lines)


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def ground_pixel(x, y):
    return (70, 140, 60) if ((x // 4) + (y // 4)) % 2 == 0 else (95, 165, 80)


def main():
    with open(os.path.join(ROOT, "data/data/models/sample_unit.mesh.xml"), "w") as out:
        out.write(mesh_xml())
    with open(os.path.join(ROOT, "data/data/materials/sample_ground.png"), "wb") as out:
        out.write(png(16, 16, ground_pixel))


if __name__ == "__main__":
    main()
