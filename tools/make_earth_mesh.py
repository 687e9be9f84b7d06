#!/usr/bin/env python3
"""Writes the menu globe's mesh and skeleton sources (Ogre XML) into
data/data/models: a sphere of radius 5 around the origin, Z up, in
latitude bands and longitude segments, every vertex on the spin bone. The
skeleton's two root bones are the spin bone (the surface turns with it) and
the marker anchor (the markers hang under it); their names are printable
texts of the hashes the globe looks the bones up by (found with
tools/find_hash_name.py). tools/make_sample_mesh.sh converts both files.
"""
import math
import os
import sys

RADIUS = 5.0
BANDS = 16
SEGMENTS = 32
SPIN_BONE = "earth_spin_aenibav"      # 0x33BC1F77
ANCHOR_BONE = "earth_anchor_tv8hapb"  # 0xDBAA7975
MATERIAL = "Menu/Earth"


def fnv1a(text):
    value = 0x811C9DC5
    for byte in text.encode("ascii"):
        value = ((value ^ byte) * 0x01000193) & 0xFFFFFFFF
    return value


def mesh_xml():
    vertices = []
    for band in range(BANDS + 1):
        latitude = math.pi * band / BANDS - math.pi / 2
        for segment in range(SEGMENTS + 1):
            longitude = 2 * math.pi * segment / SEGMENTS
            normal = (math.cos(latitude) * math.cos(longitude), math.cos(latitude) * math.sin(longitude),
                      math.sin(latitude))
            vertices.append((tuple(RADIUS * c for c in normal), normal,
                             (segment / SEGMENTS, 1.0 - band / BANDS)))
    faces = []
    row = SEGMENTS + 1
    for band in range(BANDS):
        for segment in range(SEGMENTS):
            a = band * row + segment
            b = a + row
            # Counter-clockwise seen from outside.
            if band > 0:
                faces.append((a, a + 1, b + 1))
            if band < BANDS - 1:
                faces.append((a, b + 1, b))
    out = ['<mesh>', '    <submeshes>',
           '        <submesh material="%s" usesharedvertices="false" use32bitindexes="false" '
           'operationtype="triangle_list">' % MATERIAL,
           '            <faces count="%d">' % len(faces)]
    out += ['                <face v1="%d" v2="%d" v3="%d" />' % f for f in faces]
    out += ['            </faces>', '            <geometry vertexcount="%d">' % len(vertices),
            '                <vertexbuffer positions="true" normals="true" texture_coords="1" '
            'texture_coord_dimensions_0="2">']
    for position, normal, uv in vertices:
        out += ['                    <vertex>',
                '                        <position x="%.6g" y="%.6g" z="%.6g" />' % position,
                '                        <normal x="%.6g" y="%.6g" z="%.6g" />' % normal,
                '                        <texcoord u="%.6g" v="%.6g" />' % uv,
                '                    </vertex>']
    out += ['                </vertexbuffer>', '            </geometry>', '            <boneassignments>']
    out += ['                <vertexboneassignment vertexindex="%d" boneindex="0" weight="1" />' % i
            for i in range(len(vertices))]
    out += ['            </boneassignments>', '        </submesh>', '    </submeshes>',
            '    <skeletonlink name="earth.skeleton" />', '</mesh>', '']
    return "\n".join(out)


def skeleton_xml():
    bones = []
    for index, name in enumerate((SPIN_BONE, ANCHOR_BONE)):
        bones += ['        <bone id="%d" name="%s">' % (index, name),
                  '            <position x="0" y="0" z="0" />',
                  '            <rotation angle="0"><axis x="1" y="0" z="0" /></rotation>',
                  '        </bone>']
    return "\n".join(['<skeleton>', '    <bones>'] + bones + ['    </bones>', '    <bonehierarchy />',
                                                             '</skeleton>', ''])


def main():
    assert fnv1a(SPIN_BONE) == 0x33BC1F77 and fnv1a(ANCHOR_BONE) == 0xDBAA7975
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "data", "models")
    with open(os.path.join(root, "earth.mesh.xml"), "w") as out:
        out.write(mesh_xml())
    with open(os.path.join(root, "earth.skeleton.xml"), "w") as out:
        out.write(skeleton_xml())
    return 0


if __name__ == "__main__":
    sys.exit(main())
