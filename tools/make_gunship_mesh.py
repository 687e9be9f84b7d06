#!/usr/bin/env python3
"""Writes the Ogre XML sources of the sample gunship's model.

The gunship is built of boxes like the upgraded towers (nose along +x, up
along +z, its skids at z 0) on the towers' skeleton of three bones: "base"
carries the hull, the tail, the stub wings, the rotor and the skids;
"turret_yaw" the ball turret under the nose, which turns about the vertical;
"turret_pitch" the chin gun's barrel, which tilts about the ball's middle.
The model's origin lies under the ball turret, so that the gun turns on the
spot. Its attachment file puts the muzzle at the barrel's end and lets the
gun aim well below the horizon, at the ship and the towers under it. The
hull takes the olive of the air missile tower, the rest the towers' dark
metal. tools/make_sample_mesh.sh turns the sources into ".mesh" and
".skeleton" files.

    make_gunship_mesh.py            the sample gunship
"""
import os

from make_tower_meshes import BASE, FOLDER, METAL, PITCH, YAW, attachments, mesh_xml, skeleton_xml, write

MAKER = "tools/make_gunship_mesh.py"
HULL = "towers/air_missile"
STEM = "sample_gunship"
COMMENT = ("The sample gunship: an olive hull with a stepped cockpit, a long tail boom with a fin, stub wings, a "
           "two-bladed rotor and skids, and a chin gun on a ball turret under the nose.")
# The barrel's pivot height and the muzzle's distance along it.
PITCH_HEIGHT = 0.3
MUZZLE = 0.75
# Degrees below (negative) and above the horizon the gun may aim.
PITCH_LIMITS = (-70, 10)

BOXES = [
    # The hull, its cockpit stepped down towards the nose, the tail boom
    # and its fin.
    (BASE, HULL, (-1.9, -0.5, 0.45), (0.6, 0.5, 1.3)),
    (BASE, HULL, (0.6, -0.4, 0.5), (1.2, 0.4, 1.05)),
    (BASE, HULL, (-3.4, -0.15, 0.8), (-1.9, 0.15, 1.1)),
    (BASE, HULL, (-3.4, -0.05, 1.1), (-2.9, 0.05, 1.8)),
    (BASE, METAL, (-3.5, -0.5, 0.9), (-3.2, 0.5, 1.0)),
    # The stub wings that carry the rocket pods.
    (BASE, METAL, (-0.9, -1.4, 0.85), (-0.2, 1.4, 0.98)),
    # The rotor: its mast and two crossed blades.
    (BASE, METAL, (-0.8, -0.12, 1.3), (-0.56, 0.12, 1.5)),
    (BASE, METAL, (-3.0, -0.1, 1.5), (1.6, 0.1, 1.56)),
    (BASE, METAL, (-0.78, -2.3, 1.5), (-0.58, 2.3, 1.56)),
    # The skids and their struts.
    (BASE, METAL, (-1.5, 0.45, 0.0), (0.5, 0.6, 0.08)),
    (BASE, METAL, (-1.5, -0.6, 0.0), (0.5, -0.45, 0.08)),
    (BASE, METAL, (-1.1, 0.45, 0.08), (-0.95, 0.55, 0.45)),
    (BASE, METAL, (-1.1, -0.55, 0.08), (-0.95, -0.45, 0.45)),
    (BASE, METAL, (0.05, 0.45, 0.08), (0.2, 0.55, 0.45)),
    (BASE, METAL, (0.05, -0.55, 0.08), (0.2, -0.45, 0.45)),
    # The ball turret and the chin gun's barrel.
    (YAW, METAL, (-0.2, -0.2, 0.15), (0.2, 0.2, 0.48)),
    (PITCH, METAL, (0.0, -0.05, 0.25), (MUZZLE, 0.05, 0.35)),
]


def main():
    write(os.path.join(FOLDER, STEM + ".mesh.xml"), mesh_xml(STEM, COMMENT, BOXES, MAKER))
    write(os.path.join(FOLDER, STEM + ".skeleton.xml"), skeleton_xml(PITCH_HEIGHT))
    write(os.path.join(FOLDER, STEM + ".att"), attachments(STEM, MUZZLE, PITCH_LIMITS, "the gunship", MAKER))


if __name__ == "__main__":
    main()
