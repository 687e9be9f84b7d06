#!/usr/bin/env python3
"""Makes the pictures of the survival shop's rewards and their materials.

  - gui_shop_ship.png, gui_shop_core.png, gui_shop_tower.png (64 x 64): one
    picture per kind of reward (the ship's weapons, the core's upgrades, the
    towers), a light shape on a dark square;
  - gui_shop_rewards.material: one GUI material per reward, named by the
    shop's picture prefix followed by "icon" ("menu/shop_towers_tech_aa_icon"),
    on the picture of its kind.

Usage: make_shop_icons.py <materials directory>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_gauges import image  # noqa: E402
from make_hud_status_images import MATERIAL  # noqa: E402

DARK = (20, 30, 50, 255)
KINDS = {
    # kind: (texture, colour, inside(x, y) for the shape on a 64 x 64 square)
    "ship": ("gui_shop_ship.png", (120, 200, 255, 255), lambda x, y: abs(x - 32) + abs(y - 32) < 24),
    "core": ("gui_shop_core.png", (255, 190, 60, 255), lambda x, y: (x - 32) ** 2 + (y - 32) ** 2 < 22 ** 2),
    "tower": ("gui_shop_tower.png", (120, 255, 140, 255), lambda x, y: 14 < x < 50 and 10 < y < 54),
}
PREFIXES = {
    "ship": ["plasma", "charged_plasma", "charged_plasma_upgrade", "bombs", "charged_bombs",
             "charged_bombs_upgrade", "rockets", "charged_rockets", "charged_rockets_upgrade", "laser",
             "charged_laser", "charged_laser_upgrade"],
    "core": ["core_shockwave", "core_shield", "debris_collector", "core_weapon", "longer_fence",
             "offensive_dron", "faster_regen", "defense_lightning", "faster_ghost", "bigger_debris_collector"],
    "tower": ["basic", "aa", "laser", "railgun", "flamer", "shockwave", "artillery", "flamer_artillery",
              "air_laser"],
}
def names():
    for prefix in PREFIXES["ship"]:
        yield "menu/shop_ship_tech_%s_icon" % prefix, "ship"
    for prefix in PREFIXES["core"]:
        yield "menu/shop_upgrade_%s_icon" % prefix, "core"
    for prefix in PREFIXES["tower"]:
        yield "menu/shop_towers_tech_%s_icon" % prefix, "tower"
    yield "menu/shop_towers_air_missile_icon", "tower"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    for texture, colour, inside in KINDS.values():
        with open(os.path.join(out, texture), "wb") as f:
            f.write(image(64, 64, lambda x, y, c=colour, i=inside: c if i(x, y) else DARK))
    text = "// The survival shop's reward pictures (made by tools/make_shop_icons.py).\n\n"
    text += "\n".join(MATERIAL.format(name=name, texture=KINDS[kind][0]) for name, kind in names())
    with open(os.path.join(out, "gui_shop_rewards.material"), "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
