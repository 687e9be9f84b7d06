#!/usr/bin/env python3
"""Writes the Ogre XML sources of the upgraded towers' models.

Each tower is a turret of boxes on a skeleton of its own with the bones
"base" (the plinth), "turret_yaw" (the head, turning about the vertical) and
"turret_pitch" (the barrel along +x, tilting about the head's middle), and an
attachment file with its muzzle at the barrel's end and the pitch limits of
its aim. A tower is told by its shape and its colour: its body takes the
tower's own material, its plinth and barrels the shared dark metal.
tools/make_sample_mesh.sh turns the sources into ".mesh" and ".skeleton"
files.

    make_tower_meshes.py            the seven upgraded towers of the sample and
                                    the enemies' artillery, a gun on a carriage
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, "data", "data", "models")

BASE, YAW, PITCH = 0, 1, 2
METAL = "towers/metal"

# The common plinth every tower stands on.
PLINTH = [(BASE, METAL, (-0.55, -0.55, 0.0), (0.55, 0.55, 0.5))]

# stem: (comment, pitch bone height, muzzle's distance along
# the barrel, pitch limits in degrees, boxes (bone, material, low, high))
TOWERS = {
    "tower_artillery": (
        "The artillery tower: a squat khaki head and one thick, short mortar "
        "barrel with a collar at its mouth.",
        0.75, 0.78, (0, 60),
        PLINTH + [
            (YAW, "towers/artillery", (-0.42, -0.42, 0.5), (0.42, 0.42, 1.0)),
            (PITCH, METAL, (0.0, -0.15, 0.6), (0.7, 0.15, 0.9)),
            (PITCH, "towers/artillery", (0.58, -0.2, 0.55), (0.78, 0.2, 0.95)),
        ]),
    "tower_flamer_artillery": (
        "The fire artillery tower: the artillery's red head with a fuel tank on "
        "each side and a mortar barrel with a red collar.",
        0.75, 0.78, (0, 60),
        PLINTH + [
            (YAW, "towers/flamer_artillery", (-0.42, -0.42, 0.5), (0.42, 0.42, 1.0)),
            (YAW, "towers/flamer_artillery", (-0.35, 0.42, 0.55), (0.15, 0.62, 0.9)),
            (YAW, "towers/flamer_artillery", (-0.35, -0.62, 0.55), (0.15, -0.42, 0.9)),
            (PITCH, METAL, (0.0, -0.15, 0.6), (0.7, 0.15, 0.9)),
            (PITCH, "towers/flamer_artillery", (0.58, -0.2, 0.55), (0.78, 0.2, 0.95)),
        ]),
    "tower_shockwave": (
        "The shock-wave tower: a wide violet cross of a head, a column on it and "
        "a short, blunt emitter.",
        1.1, 0.35, (-30, 30),
        PLINTH + [
            (YAW, "towers/shockwave", (-0.6, -0.25, 0.5), (0.6, 0.25, 0.72)),
            (YAW, "towers/shockwave", (-0.25, -0.6, 0.5), (0.25, 0.6, 0.72)),
            (YAW, "towers/shockwave", (-0.15, -0.15, 0.72), (0.15, 0.15, 1.0)),
            (PITCH, METAL, (-0.25, -0.25, 1.0), (0.25, 0.25, 1.2)),
            (PITCH, "towers/shockwave", (0.25, -0.12, 1.02), (0.35, 0.12, 1.18)),
        ]),
    "tower_railgun": (
        "The rail gun tower: a steel-blue head and two long, thin rails side by "
        "side.",
        0.8, 1.3, (-10, 30),
        PLINTH + [
            (YAW, "towers/railgun", (-0.35, -0.3, 0.5), (0.35, 0.3, 0.95)),
            (PITCH, METAL, (-0.1, 0.07, 0.74), (1.3, 0.13, 0.86)),
            (PITCH, METAL, (-0.1, -0.13, 0.74), (1.3, -0.07, 0.86)),
            (PITCH, "towers/railgun", (0.0, -0.13, 0.7), (0.3, 0.13, 0.9)),
        ]),
    "tower_air_basic": (
        "The basic air tower: a light blue head on a tall neck and two short "
        "cannons side by side, aimed up at the sky.",
        1.2, 0.7, (0, 85),
        PLINTH + [
            (YAW, "towers/air_basic", (-0.15, -0.15, 0.5), (0.15, 0.15, 1.0)),
            (YAW, "towers/air_basic", (-0.3, -0.3, 1.0), (0.3, 0.3, 1.4)),
            (PITCH, METAL, (0.0, 0.12, 1.14), (0.7, 0.24, 1.26)),
            (PITCH, METAL, (0.0, -0.24, 1.14), (0.7, -0.12, 1.26)),
        ]),
    "tower_air_laser": (
        "The air laser tower: a teal column and a thin emitter with a lens at "
        "its end, aimed up at the sky.",
        1.3, 0.9, (0, 85),
        PLINTH + [
            (YAW, "towers/air_laser", (-0.2, -0.2, 0.5), (0.2, 0.2, 1.45)),
            (PITCH, METAL, (0.0, -0.06, 1.24), (0.8, 0.06, 1.36)),
            (PITCH, "towers/air_laser", (0.75, -0.12, 1.18), (0.9, 0.12, 1.42)),
        ]),
    "tower_air_missile": (
        "The air missile tower: a dark green head carrying a wide, deep "
        "launcher box, aimed up at the sky.",
        1.0, 0.55, (0, 85),
        PLINTH + [
            (YAW, "towers/air_missile", (-0.2, -0.2, 0.5), (0.2, 0.2, 0.85)),
            (PITCH, "towers/air_missile", (-0.25, -0.4, 0.8), (0.55, 0.4, 1.2)),
            (PITCH, METAL, (0.55, -0.3, 0.9), (0.6, 0.3, 1.1)),
        ]),
    "unit_artillery": (
        "The enemies' artillery: a long maroon carriage on two dark tracks, a low "
        "head and a long mortar barrel with a collar at its mouth.",
        0.7, 1.1, (0, 60),
        [
            (BASE, METAL, (-0.8, 0.35, 0.0), (0.8, 0.6, 0.3)),
            (BASE, METAL, (-0.8, -0.6, 0.0), (0.8, -0.35, 0.3)),
            (BASE, "units/ground/artillery", (-0.75, -0.35, 0.1), (0.75, 0.35, 0.45)),
            (YAW, "units/ground/artillery", (-0.35, -0.3, 0.45), (0.3, 0.3, 0.8)),
            (PITCH, METAL, (0.0, -0.1, 0.6), (1.0, 0.1, 0.8)),
            (PITCH, "units/ground/artillery", (0.9, -0.14, 0.56), (1.1, 0.14, 0.84)),
        ]),
}

# Each face: its normal, then its four corners as (x, y, z) picks of
# (minimum 0, maximum 1), counter-clockwise seen from outside.
FACES = [
    ((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
    ((0, 0, -1), [(0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0)]),
    ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]),
    ((-1, 0, 0), [(0, 1, 0), (0, 0, 0), (0, 0, 1), (0, 1, 1)]),
    ((0, 1, 0), [(1, 1, 0), (0, 1, 0), (0, 1, 1), (1, 1, 1)]),
    ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)]),
]
UVS = [(0, 1), (1, 1), (1, 0), (0, 0)]


def number(value):
    text = "%g" % round(value, 6)
    return "0" if text == "-0" else text


def submesh_xml(material, boxes):
    faces = []
    vertices = []
    for bone, low, high in boxes:
        for normal, corners in FACES:
            base = len(vertices)
            for picks, uv in zip(corners, UVS):
                point = [(low, high)[pick][axis] for axis, pick in enumerate(picks)]
                vertices.append((point, normal, uv, bone))
            faces.append((base, base + 1, base + 2))
            faces.append((base, base + 2, base + 3))
    lines = [
        '        <submesh material="%s" usesharedvertices="false" use32bitindexes="false" '
        'operationtype="triangle_list">' % material,
        '            <faces count="%d">' % len(faces),
    ]
    lines += ['                <face v1="%d" v2="%d" v3="%d" />' % face for face in faces]
    lines += [
        "            </faces>",
        '            <geometry vertexcount="%d">' % len(vertices),
        '                <vertexbuffer positions="true" normals="true" texture_coords="1" '
        'texture_coord_dimensions_0="2">',
    ]
    for point, normal, uv, _ in vertices:
        lines += [
            "                    <vertex>",
            '                        <position x="%s" y="%s" z="%s" />' % tuple(number(v) for v in point),
            '                        <normal x="%s" y="%s" z="%s" />' % tuple(number(v) for v in normal),
            '                        <texcoord u="%s" v="%s" />' % tuple(number(v) for v in uv),
            "                    </vertex>",
        ]
    lines += ["                </vertexbuffer>", "            </geometry>", "            <boneassignments>"]
    for index, (_, _, _, bone) in enumerate(vertices):
        # Four assignments a vertex: its bone with weight 1, the others and
        # its bone again with weight 0 (the skinned programs read four).
        others = [b for b in (BASE, YAW, PITCH) if b != bone]
        for assigned, weight in [(bone, 1)] + [(b, 0) for b in others] + [(bone, 0)]:
            lines.append('                <vertexboneassignment vertexindex="%d" boneindex="%d" weight="%d" />'
                         % (index, assigned, weight))
    lines += ["            </boneassignments>", "        </submesh>"]
    return lines


def mesh_xml(stem, comment, boxes, maker="tools/make_tower_meshes.py"):
    materials = []
    for _, material, _, _ in boxes:
        if material not in materials:
            materials.append(material)
    lines = ["<!-- %s Made by %s. -->" % (comment, maker), "<mesh>", "    <submeshes>"]
    for material in materials:
        lines += submesh_xml(material, [(b, lo, hi) for b, m, lo, hi in boxes if m == material])
    lines += ["    </submeshes>", '    <skeletonlink name="%s.skeleton" />' % stem, "</mesh>", ""]
    return "\n".join(lines)


def skeleton_xml(pitch_height):
    bones = [("base", 0.0), ("turret_yaw", 0.0), ("turret_pitch", pitch_height)]
    lines = ["<skeleton>", "    <bones>"]
    for index, (name, z) in enumerate(bones):
        lines += [
            '        <bone id="%d" name="%s">' % (index, name),
            '            <position x="0" y="0" z="%s" />' % number(z),
            '            <rotation angle="0"><axis x="1" y="0" z="0" /></rotation>',
            "        </bone>",
        ]
    lines += [
        "    </bones>",
        "    <bonehierarchy>",
        '        <boneparent bone="turret_yaw" parent="base" />',
        '        <boneparent bone="turret_pitch" parent="turret_yaw" />',
        "    </bonehierarchy>",
        "    <animations />",
        "</skeleton>",
        "",
    ]
    return "\n".join(lines)


def attachments(stem, muzzle, pitch_limits, what="the tower", maker="tools/make_tower_meshes.py"):
    return "\n".join([
        "// Points on %s (barrel along +x): the muzzle at the barrel's end," % what,
        "// and the limits of the aim bones. Made by %s." % maker,
        "Attachments",
        "{",
        "    attachment",
        "    {",
        "        name att_muzzle",
        "        offset %s 0 0" % number(muzzle),
        "        parent turret_pitch",
        "    }",
        "}",
        "Constraints %s_aim" % stem,
        "{",
        "    bone",
        "    {",
        "        bone turret_pitch",
        "        pitch %d:%d" % pitch_limits,
        "    }",
        "}",
        "",
    ])


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def main():
    for stem, (comment, pitch_height, muzzle, limits, boxes) in TOWERS.items():
        write(os.path.join(FOLDER, stem + ".mesh.xml"), mesh_xml(stem, comment, boxes))
        write(os.path.join(FOLDER, stem + ".skeleton.xml"), skeleton_xml(pitch_height))
        write(os.path.join(FOLDER, stem + ".att"), attachments(stem, muzzle, limits))


if __name__ == "__main__":
    main()
