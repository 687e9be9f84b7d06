#!/usr/bin/env python3
"""Makes the textures and the material script of the HUD's pictures of the
world: the minimap pictures, its markers, the health bars over units, the
world markers' arrows, the intermission panel's frame and the unit icons.

  - hud_minimap_story_default.png (256 x 256): a plain grid, the picture of
    levels without one of their own;
  - hud_minimap_sample.png (256 x 256): the sample level seen from above:
    its ground, the river and the core's plateau;
  - hud_minimap_*.png: the players' ships (a blue and a green arrow), towers
    (a square, a diamond for air defence), path starts and marked entities;
  - hud_unit_health.png (64 x 24): the bars' atlas: health, health just
    lost, missing health; hud_unit_health_highlight.png its low-health frame;
  - marker_blue.png, marker_red.png (32 x 32): the world markers' arrows;
  - hud_intermission_side.png, hud_intermission_center.png: the panel frame;
  - hud_unit_icon_*.png (48 x 48): icons of the units the menu's pictures
    have none of.

Usage: make_hud_world_images.py <materials directory>
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_gauges import image  # noqa: E402
from make_hud_status_images import write_files, write_material_script  # noqa: E402

CLEAR = (0, 0, 0, 0)
HEALTH_STRIPS = [(70, 230, 90, 255), (250, 220, 60, 255), (60, 20, 30, 220)]
# "missing_icon" and "small_buggy" come with the menu's pictures.
UNIT_ICONS = {
    "tank": (200, 60, 50, 255),
    "drone": (90, 160, 255, 255),
}


def grid(x, y):
    if x % 32 == 0 or y % 32 == 0:
        return (70, 90, 110, 255)
    return (25, 35, 45, 235)


def sample_map(x, y):
    # The level spans 256 pixels: its centre (the core) in the middle.
    cx, cy = x - 127.5, y - 127.5
    if abs(cx + 0.35 * cy - 40) < 6:
        return (40, 90, 170, 255)
    if math.hypot(cx, cy) < 24:
        return (120, 110, 80, 255)
    shade = 60 + ((x // 16 + y // 16) % 2) * 10
    return (shade - 20, shade + 20, shade - 30, 240)


def arrow(colour, size=16):
    def at(x, y):
        # Points up: a triangle over the lower edge.
        half = (y + 1) * (size / 2) / size
        return colour if abs(x + 0.5 - size / 2) <= half and y >= 2 else CLEAR
    return image(size, size, at)


def square(colour, size=10):
    return image(size, size, lambda x, y: colour if 1 <= x < size - 1 and 1 <= y < size - 1 else CLEAR)


def diamond(colour, size=12):
    return image(size, size, lambda x, y: colour if abs(x + 0.5 - size / 2) + abs(y + 0.5 - size / 2) <= size / 2 else CLEAR)


def dot(colour, size=10):
    return image(size, size, lambda x, y: colour if math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) <= size / 2 - 0.5 else CLEAR)


def marker(colour):
    def at(x, y):
        # A chevron pointing right, readable at any border.
        d = abs(y + 0.5 - 16)
        return colour if 6 + d * 0.6 <= x <= 14 + d * 0.6 and d < 14 else CLEAR
    return image(32, 32, at)


def frame(width, height, colour):
    def at(x, y):
        edge = y < 3 or y >= height - 3
        return colour if edge else (20, 25, 40, 220)
    return image(width, height, at)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    files = {
        "hud_minimap_story_default.png": image(256, 256, grid),
        "hud_minimap_sample.png": image(256, 256, sample_map),
        "hud_minimap_player_0.png": arrow((80, 160, 255, 255)),
        "hud_minimap_player_1.png": arrow((80, 255, 120, 255)),
        "hud_minimap_tower_ground.png": square((255, 210, 60, 255)),
        "hud_minimap_tower_air.png": diamond((120, 220, 255, 255)),
        "hud_minimap_path_start.png": dot((255, 70, 50, 255)),
        "hud_minimap_target.png": dot((255, 255, 255, 255), 12),
        "hud_unit_health.png": image(64, 24, lambda x, y: HEALTH_STRIPS[y // 8]),
        "hud_unit_health_highlight.png": image(64, 12, lambda x, y: (255, 60, 40, 255) if x < 2 or y < 2 or x >= 62 or y >= 10 else CLEAR),
        "marker_blue.png": marker((80, 160, 255, 255)),
        "marker_red.png": marker((255, 20, 20, 255)),
        "hud_intermission_side.png": frame(20, 96, (255, 200, 40, 255)),
        "hud_intermission_center.png": frame(100, 96, (255, 200, 40, 255)),
    }
    for name, colour in UNIT_ICONS.items():
        files["hud_unit_icon_%s.png" % name] = image(48, 48, lambda x, y, c=colour: c if 4 <= x < 44 and 4 <= y < 44 else CLEAR)
    write_files(out, files)
    names = [
        ("hud/minimaps/story_default", "hud_minimap_story_default.png"),
        ("hud/minimaps/sample", "hud_minimap_sample.png"),
        ("hud/minimap_player_0", "hud_minimap_player_0.png"),
        ("hud/minimap_player_1", "hud_minimap_player_1.png"),
        ("hud/minimap_tower_ground", "hud_minimap_tower_ground.png"),
        ("hud/minimap_tower_air", "hud_minimap_tower_air.png"),
        ("hud/minimap_path_start", "hud_minimap_path_start.png"),
        ("hud/minimap_target", "hud_minimap_target.png"),
        ("hud/bars/unit_health", "hud_unit_health.png"),
        ("hud/unit_health_highlight", "hud_unit_health_highlight.png"),
        ("marker/blue", "marker_blue.png"),
        ("marker/red", "marker_red.png"),
        ("hud/intermission_frame_side", "hud_intermission_side.png"),
        ("hud/intermission_frame_center", "hud_intermission_center.png"),
    ]
    names += [("hud/unit_icons/%s" % name, "hud_unit_icon_%s.png" % name) for name in UNIT_ICONS]
    write_material_script(out, "hud_world.material", "make_hud_world_images.py", names)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
