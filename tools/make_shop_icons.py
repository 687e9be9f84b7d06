#!/usr/bin/env python3
"""Makes the pictures of the survival shop's rewards and their materials.

  - gui_shop_<kind>_<state>.png (64 x 64): one picture per kind of reward
    (the ship's weapons, the core's upgrades, the towers) and button state:
    a light shape on a dark square ("neutral"), on a lighter square
    ("selected"), framed in white ("active"), grey ("disabled");
  - gui_shop_rewards.material: per reward, one GUI material per state, named
    by the shop's picture prefix followed by the state
    ("menu/shop_towers_tech_aa_neutral"), on the picture of its kind.

Usage: make_shop_icons.py <materials directory>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_gauges import image  # noqa: E402
from make_hud_status_images import MATERIAL  # noqa: E402

DARK = (20, 30, 50, 255)
LIGHT = (90, 110, 150, 255)
WHITE = (255, 255, 255, 255)
GREY = (110, 110, 110, 255)
KINDS = {
    # kind: (colour, inside(x, y) for the shape on a 64 x 64 square)
    "ship": ((120, 200, 255, 255), lambda x, y: abs(x - 32) + abs(y - 32) < 24),
    "core": ((255, 190, 60, 255), lambda x, y: (x - 32) ** 2 + (y - 32) ** 2 < 22 ** 2),
    "tower": ((120, 255, 140, 255), lambda x, y: 14 < x < 50 and 10 < y < 54),
}


def frame(x, y):
    return x < 4 or y < 4 or x >= 60 or y >= 60


STATES = {
    # state: pixel(x, y, colour, inside)
    "neutral": lambda x, y, c, i: c if i(x, y) else DARK,
    "selected": lambda x, y, c, i: c if i(x, y) else LIGHT,
    "active": lambda x, y, c, i: WHITE if frame(x, y) else (c if i(x, y) else DARK),
    "disabled": lambda x, y, c, i: GREY if i(x, y) else DARK,
}


def texture(kind, state):
    return "gui_shop_%s_%s.png" % (kind, state)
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
        yield "menu/shop_ship_tech_%s_" % prefix, "ship"
    for prefix in PREFIXES["core"]:
        yield "menu/shop_upgrade_%s_" % prefix, "core"
    for prefix in PREFIXES["tower"]:
        yield "menu/shop_towers_tech_%s_" % prefix, "tower"
    yield "menu/shop_towers_air_missile_", "tower"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    for kind, (colour, inside) in KINDS.items():
        for state, pixel in STATES.items():
            with open(os.path.join(out, texture(kind, state)), "wb") as f:
                f.write(image(64, 64, lambda x, y, p=pixel, c=colour, i=inside: p(x, y, c, i)))
    text = "// The survival shop's reward pictures (made by tools/make_shop_icons.py).\n\n"
    text += "\n".join(MATERIAL.format(name=prefix + state, texture=texture(kind, state))
                      for prefix, kind in names() for state in STATES)
    with open(os.path.join(out, "gui_shop_rewards.material"), "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
