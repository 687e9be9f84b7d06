#!/usr/bin/env python3
"""Makes the textures and the material script of the HUD's money bar, core
health bar, cooldown highlights, damage edge, fast-forward keys and
crosshairs.

  - hud_money_bar_4x4.png, _8x4, _16x4 (384 x 60): the money bar's atlas,
    one 12-pixel strip per segment (full, spent, gained, part of a unit,
    empty), each with a dark line between the 4, 8 or 16 units;
  - hud_money_collector.png (8 x 24): the marker where collected money lands;
  - hud_money_highlight.png / hud_money_empty.png (32 x 32): a gold and a
    red frame drawn round the bar;
  - hud_resource.png (24 x 24): the full-unit sign;
  - hud_core_health.png (64 x 36): the core bar's atlas: health, health
    just lost, missing health;
  - hud_cooldown_highlight.png (64 x 64): the red ring of a refused weapon;
  - hud_damage_edge.png (64 x 36): a red edge that fades to the centre;
  - hud_key_32.png, hud_key_260.png (32 x 32): the space bar and pad A keys;
  - hud_crosshair_blue.png, hud_crosshair_green.png (32 x 32): the players'
    crosshairs;
  - hud_portrait_commander.png (64 x 64): the commander's face in the
    dialog windows: a dark head and shoulders before a cyan screen in a frame.

Usage: make_hud_status_images.py <materials directory>
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_gauges import image  # noqa: E402

CLEAR = (0, 0, 0, 0)
# Full, spent, gained, part of a unit, empty.
MONEY_STRIPS = [(255, 200, 40, 255), (220, 50, 40, 255), (60, 220, 80, 255), (150, 120, 50, 255),
                (35, 35, 50, 200)]
DIVIDER = (10, 10, 20, 255)
CORE_STRIPS = [(60, 200, 255, 255), (255, 240, 60, 255), (60, 20, 30, 220)]

MATERIAL = """material {name}
{{
    technique
    {{
        pass
        {{
            lighting off
            depth_check off
            depth_write off
            cull_hardware none
            scene_blend alpha_blend
            vertex_program_ref gui_vp
            {{
            }}
            fragment_program_ref gui_fp
            {{
            }}
            texture_unit
            {{
                texture {texture}
                tex_address_mode clamp
                filtering none
            }}
        }}
    }}
}}
"""


def money_bar(units):
    width, strip = 384, 12
    step = width / units

    def at(x, y):
        if y % strip in (0, strip - 1):
            return DIVIDER
        if x % step < 2 and x > 0:
            return DIVIDER
        return MONEY_STRIPS[y // strip]
    return image(width, strip * len(MONEY_STRIPS), at)


def frame(size, colour, border=3):
    def at(x, y):
        edge = x < border or y < border or x >= size - border or y >= size - border
        return colour if edge else CLEAR
    return image(size, size, at)


def ring(size, colour, inner, outer):
    def at(x, y):
        r = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        return colour if inner <= r <= outer else CLEAR
    return image(size, size, at)


def crosshair(colour):
    def at(x, y):
        r = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
        if 10 <= r <= 13:
            return colour
        if (abs(x + 0.5 - 16) < 1.5 and (y < 8 or y >= 24)) or (abs(y + 0.5 - 16) < 1.5 and (x < 8 or x >= 24)):
            return colour
        return CLEAR
    return image(32, 32, at)


def key(marks):
    def at(x, y):
        if x < 2 or y < 2 or x >= 30 or y >= 30:
            return (230, 230, 230, 255)
        if marks(x, y):
            return (230, 230, 230, 255)
        return (40, 40, 60, 230)
    return image(32, 32, at)


def damage_edge(x, y):
    dx = min(x, 63 - x) / 32.0
    dy = min(y, 35 - y) / 18.0
    fade = max(0.0, 1.0 - min(dx, dy) * 3.0)
    return (200, 20, 20, int(255 * fade))


def portrait(x, y):
    """The commander: head and shoulders in shadow before a cyan screen,
    framed in the dialog window's gold."""
    if x < 3 or y < 3 or x >= 61 or y >= 61:
        return (200, 170, 90, 255)
    head = math.hypot((x - 31.5) / 11.0, (y - 24.0) / 13.0) <= 1.0
    shoulders = y >= 44 and abs(x - 31.5) <= 6 + (y - 44) * 1.4
    if head or shoulders:
        return (30, 34, 48, 255)
    return (40, 200, 210, 255)


def write_files(out, files):
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as stream:
            stream.write(data)


def write_material_script(out, file_name, maker, names):
    """The material script of (material name, texture) pairs, one GUI
    material each."""
    script = ["// Made by tools/%s: do not edit." % maker,
              "// Bars take one row strip of their texture per segment.", ""]
    for name, texture in names:
        script.append(MATERIAL.format(name=name, texture=texture))
    with open(os.path.join(out, file_name), "w") as stream:
        stream.write("\n".join(script))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    files = {
        "hud_money_bar_4x4.png": money_bar(4),
        "hud_money_bar_8x4.png": money_bar(8),
        "hud_money_bar_16x4.png": money_bar(16),
        "hud_money_collector.png": image(8, 24, lambda x, y: (255, 255, 255, 255) if 2 <= x < 6 else CLEAR),
        "hud_money_highlight.png": frame(32, (255, 220, 80, 255)),
        "hud_money_empty.png": frame(32, (255, 40, 40, 255)),
        "hud_resource.png": ring(24, (255, 200, 40, 255), 4, 11),
        "hud_core_health.png": image(64, 36, lambda x, y: CORE_STRIPS[y // 12]),
        "hud_cooldown_highlight.png": ring(64, (255, 40, 40, 255), 26, 31),
        "hud_damage_edge.png": image(64, 36, damage_edge),
        "hud_key_32.png": key(lambda x, y: 20 <= y < 24 and 6 <= x < 26),
        "hud_key_260.png": key(lambda x, y: abs(math.hypot(x - 15.5, y - 15.5) - 7) < 1.5),
        "hud_crosshair_blue.png": crosshair((80, 160, 255, 255)),
        "hud_crosshair_green.png": crosshair((80, 255, 120, 255)),
        "hud_portrait_commander.png": image(64, 64, portrait),
    }
    write_files(out, files)
    names = [
        ("hud/bars/money_bar_bars_4x4", "hud_money_bar_4x4.png"),
        ("hud/bars/money_bar_bars_8x4", "hud_money_bar_8x4.png"),
        ("hud/bars/money_bar_bars_16x4", "hud_money_bar_16x4.png"),
        ("hud/money_collector", "hud_money_collector.png"),
        ("hud/money_highlight", "hud_money_highlight.png"),
        ("hud/money_empty_highlight", "hud_money_empty.png"),
        ("hud/resource", "hud_resource.png"),
        ("hud/bars/core_health", "hud_core_health.png"),
        ("hud/cooldown_highlight", "hud_cooldown_highlight.png"),
        ("hud/damage_edge", "hud_damage_edge.png"),
        ("hud/keys/key_32", "hud_key_32.png"),
        ("hud/keys/key_260", "hud_key_260.png"),
        ("hud/crosshair_blue", "hud_crosshair_blue.png"),
        ("hud/crosshair_green", "hud_crosshair_green.png"),
        ("hud/portraits/commander", "hud_portrait_commander.png"),
    ]
    write_material_script(out, "hud_status.material", "make_hud_status_images.py", names)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
