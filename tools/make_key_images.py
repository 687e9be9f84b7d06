#!/usr/bin/env python3
"""Makes the key images that the controls screens, the hints and the HUD show
for a binding: one 52 x 32 key cap per bindable key code, with the key's
short name (or its number) drawn in a block font that fills most of the cap,
and the material script naming each one "hud/keys/key_<code>". Text draws an
inline image at its line's height, so the name has to fill the cap to stay
readable on a small window.

  - keyboard keys 8 to 254 (Windows virtual-key numbers);
  - pad buttons 256 to 282;
  - mouse buttons 512 to 516.

The HUD's own images of the space bar (32) and the pad's A button (260)
come from make_hud_status_images.py and are left out here.

Usage: make_key_images.py <materials directory>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_gauges import image  # noqa: E402
from make_hud_status_images import MATERIAL  # noqa: E402

# Codes whose images another tool makes.
ELSEWHERE = {32, 260}

# 3 x 5 glyphs, rows top to bottom, "#" set.
GLYPHS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"], "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"], "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"], "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"], "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"], "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."], "P": ["##.", "#.#", "##.", "#..", "#.."],
    "Q": [".#.", "#.#", "#.#", "##.", ".##"], "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."], "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"], "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#.#", "#.#", "###", "###", "#.#"], "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."], "Z": ["###", "..#", ".#.", "#..", "###"],
    "+": ["...", ".#.", "###", ".#.", "..."], "-": ["...", "...", "###", "...", "..."],
    "<": ["..#", ".#.", "#..", ".#.", "..#"], ">": ["#..", ".#.", "..#", ".#.", "#.."],
    "^": [".#.", "#.#", "...", "...", "..."], "v": ["...", "...", "...", "#.#", ".#."],
}

NAMES = {
    8: "BS", 9: "TAB", 12: "CLR", 13: "ENT", 16: "SHF", 17: "CTL", 18: "ALT", 19: "PAU", 20: "CAP",
    27: "ESC", 33: "PGU", 34: "PGD", 35: "END", 36: "HOM", 37: "<", 38: "^", 39: ">", 40: "v",
    44: "PRT", 45: "INS", 46: "DEL", 91: "WIN", 92: "WIN", 93: "APP", 106: "N*", 107: "N+",
    109: "N-", 110: "N.", 111: "N/", 144: "NUM", 145: "SCR", 160: "LSH", 161: "RSH", 162: "LCT",
    163: "RCT", 164: "LAL", 165: "RAL",
    256: "D^", 257: "Dv", 258: "D>", 259: "D<", 261: "B", 262: "C", 263: "X", 264: "Y", 265: "Z",
    266: "ST", 267: "BK", 268: "MD", 269: "RS", 274: "LS", 279: "RB", 280: "LB", 281: "RT", 282: "LT",
    512: "MR", 513: "ML", 514: "M3", 515: "M4", 516: "M5",
}
for code in range(48, 58):
    NAMES[code] = chr(code)
for code in range(65, 91):
    NAMES[code] = chr(code)
for code in range(96, 106):
    NAMES[code] = "N" + chr(code - 48)
for code in range(112, 136):
    NAMES[code] = "F" + str(code - 111)

# Key caps: keyboard grey-blue, pad green, mouse amber.
CAPS = {"key": (40, 40, 60, 230), "pad": (30, 60, 40, 230), "mouse": (70, 50, 20, 230)}
EDGE = (230, 230, 230, 255)


def codes():
    return [c for c in list(range(8, 255)) + list(range(256, 283)) + list(range(512, 517)) if c not in ELSEWHERE]


def label(code):
    # Codes without a name of their own show their number.
    return NAMES.get(code, str(code))


def cap(code):
    return CAPS["pad"] if 256 <= code <= 282 else CAPS["mouse"] if code >= 512 else CAPS["key"]


WIDTH = 52
HEIGHT = 32
BORDER = 2


def glyph_scale(count):
    # The largest block size at which the name fits inside the border with a
    # pixel to spare on each side.
    room_x = WIDTH - 2 * BORDER - 2
    room_y = HEIGHT - 2 * BORDER - 2
    scale = 1
    while (count * 4 - 1) * (scale + 1) <= room_x and 5 * (scale + 1) <= room_y:
        scale += 1
    return scale


def key_image(code):
    text = label(code)
    glyphs = [GLYPHS[ch] for ch in text if ch in GLYPHS]
    scale = glyph_scale(max(len(glyphs), 1))
    width = len(glyphs) * 4 * scale - scale
    left = (WIDTH - width) // 2
    top = (HEIGHT - 5 * scale) // 2
    fill = cap(code)

    def at(x, y):
        if x < BORDER or y < BORDER or x >= WIDTH - BORDER or y >= HEIGHT - BORDER:
            return EDGE
        gx, gy = (x - left) // scale, (y - top) // scale
        if x >= left and y >= top and 0 <= gy < 5:
            index, column = divmod(gx, 4)
            if index < len(glyphs) and column < 3 and glyphs[index][gy][column] == "#":
                return EDGE
        return fill

    return image(WIDTH, HEIGHT, at)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    script = ["// Made by tools/make_key_images.py: do not edit.",
              "// The image of every bindable key code but the two of hud_status.material.", ""]
    for code in codes():
        texture = "hud_key_%d.png" % code
        with open(os.path.join(out, texture), "wb") as stream:
            stream.write(key_image(code))
        script.append(MATERIAL.format(name="hud/keys/key_%d" % code, texture=texture))
    with open(os.path.join(out, "hud_keys.material"), "w") as stream:
        stream.write("\n".join(script))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
