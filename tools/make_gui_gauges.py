#!/usr/bin/env python3
"""Makes the textures of the GUI gauges and of the animated HUD beacon.

  - gui_gauge_bar.png (64 x 32): a two-segment bar atlas for horizontal
    bars, green rows over red rows;
  - gui_gauge_bar_v.png (32 x 64): the same for vertical bars, green columns
    left of red ones;
  - gui_gauge_circle.png (64 x 128): a circle bar's filled look (orange,
    upper half) over its empty look (dark blue, lower half);
  - gui_beacon_0.png ... gui_beacon_7.png (32 x 32): the eight frames of the
    beacon's texture animation, one flat colour each (FRAME_COLOURS).

Usage: make_gui_gauges.py <directory>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_gui_atlas import png  # noqa: E402

GREEN = (40, 200, 60, 255)
RED = (200, 40, 40, 255)
ORANGE = (255, 160, 0, 255)
DARK = (30, 30, 70, 255)
FRAME_COLOURS = [(i * 32 + 16, 255 - i * 32, 96, 255) for i in range(8)]


def image(width, height, colour_at):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(colour_at(x, y))
    return png(width, height, bytes(pixels))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    files = {
        "gui_gauge_bar.png": image(64, 32, lambda x, y: GREEN if y < 16 else RED),
        "gui_gauge_bar_v.png": image(32, 64, lambda x, y: GREEN if x < 16 else RED),
        "gui_gauge_circle.png": image(64, 128, lambda x, y: ORANGE if y < 64 else DARK),
    }
    for i, colour in enumerate(FRAME_COLOURS):
        files["gui_beacon_%d.png" % i] = image(32, 32, lambda x, y, c=colour: c)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
