#!/usr/bin/env python3
"""What the scripted runs read in their screenshots beyond single pixels.

The camera of a run stands a few pixels (up to a few dozen, while it settles)
apart from where it stood in the run whose picture the places were taken
from, so a check that means an object finds the object first, by its colour
near where it stood, and looks beside it from there.

    tools/picture_checks.py shadows <xwd> <lit RRGGBB> <share> <entry>...
    tools/picture_checks.py places <xwd> <colour>:<left>,<top>...

An entry is <colour>:<left>,<top>:<box>:<least>: the object of the colour
(a name of COLOURS) whose top left corner stood at <left>,<top>, and the box
("left,top,right,bottom") its shadow covered, both in the plain run's
picture. For each entry one line is printed: "<pixels> <dx>,<dy>", the
shadowed ground pixels in the box moved by as much as the object has moved,
or "- -" when no object of the colour stands within REACH pixels of its
place. Shadowed ground is ground colour (green above red and blue) at most
<share> per cent as bright in green as the lit ground's colour.

"places" prints, on one line, "<pixels> <dx>,<dy>" for each object found
near its place, "0 -" for one that is not.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd_to_png import read_xwd  # noqa: E402

# The colours the level's pictures are read by. Yellow is bright yellow (the
# short-lived crate), magenta a red and a blue that both stand 60 above the
# green (the drawn ground paths' marks, the core), grey three channels above
# 80 and within 25 of each other (the paths' jump arcs), blue a blue that
# stands 40 above the other two (the menu's earth, the ship), gold the money
# bar's filled units, red a bright red with little green and blue (the boss
# route's debug boxes), orange the lit orange of the cube and the turrets.
COLOURS = {
    "yellow": lambda r, g, b: r > 200 and g > 200 and b < 48,
    "magenta": lambda r, g, b: r > g + 60 and b > g + 60,
    "grey": lambda r, g, b: min(r, g, b) > 80 and abs(r - g) < 25 and abs(g - b) < 25,
    "blue": lambda r, g, b: b > r + 40 and b > g + 40,
    "gold": lambda r, g, b: r > 200 and 150 < g < 230 and b < 90,
    "red": lambda r, g, b: r > 200 and g < 40 and b < 40,
    "orange": lambda r, g, b: r > 150 and r > g + 50 and g > b + 50,
    # A pine's crown: a deep green, darker in red than the lit ground.
    "pine": lambda r, g, b: r < 50 and g > 60 and g > r + 35 and g > b + 25,
}

# How far (each way) an object is looked for around its place: the camera
# of a run that took its picture while it still settled stood 50 pixels
# apart.
REACH = 64
# The fewest pixels of an object's colour that make it one.
LEAST_OBJECT = 50
# Pixels of a colour closer than this belong to one object.
GAP = 6


def read(path):
    """(width, height, rows of RGB bytes) of an XWD file."""
    with open(path, "rb") as dump:
        return read_xwd(dump.read())


def regions(rows, width, height, test, area, gap=GAP):
    """The regions of the colour within the area (left, top, right, bottom,
    inclusive), each as [pixels, left, top, right, bottom]: pixels less than
    gap apart belong to one region, so that a thin line drawn over an
    object (the crosshair's ring) does not cut it in two."""
    left, top = max(0, area[0]), max(0, area[1])
    right, bottom = min(width - 1, area[2]), min(height - 1, area[3])
    if left > right or top > bottom:
        return []
    span, lines = right - left + 1, bottom - top + 1
    coloured = [[test(rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2]) for x in range(left, right + 1)]
                for y in range(top, bottom + 1)]
    # The colour grown by half the gap each way joins what lies closer.
    grow = gap // 2
    across = [[any(line[max(0, x - grow):x + grow + 1]) for x in range(span)] for line in coloured]
    grown = [[any(across[j][x] for j in range(max(0, y - grow), min(lines, y + grow + 1))) for x in range(span)]
             for y in range(lines)]
    seen = [[False] * span for _ in range(lines)]
    found = []
    for y0 in range(lines):
        for x0 in range(span):
            if not grown[y0][x0] or seen[y0][x0]:
                continue
            seen[y0][x0] = True
            stack = [(x0, y0)]
            box = [0, width, height, -1, -1]
            while stack:
                x, y = stack.pop()
                if coloured[y][x]:
                    box[0] += 1
                    box[1], box[2] = min(box[1], x + left), min(box[2], y + top)
                    box[3], box[4] = max(box[3], x + left), max(box[4], y + top)
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    if 0 <= nx < span and 0 <= ny < lines and grown[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if box[0] > 0:
                found.append(box)
    return found


def find_object(rows, width, height, test, corner, reach=REACH, least=LEAST_OBJECT):
    """The region of the colour whose top left corner lies nearest the given
    one, within reach each way, as [pixels, left, top, right, bottom]; None
    when there is none. Its pixels may reach out of the searched area."""
    x, y = corner
    best = None
    for region in regions(rows, width, height, test, (x - reach, y - reach, x + 3 * reach, y + 3 * reach)):
        if region[0] < least or abs(region[1] - x) >= reach or abs(region[2] - y) >= reach:
            continue
        distance = abs(region[1] - x) + abs(region[2] - y)
        if best is None or distance < best[0]:
            best = (distance, region)
    return None if best is None else best[1]


def shadowed_ground(rows, width, height, box, lit_green, share):
    """How many pixels of the box show ground colour at most share per cent
    as bright in green as the lit ground."""
    count = 0
    for y in range(max(0, box[1]), min(height, box[3] + 1)):
        row = rows[y]
        for x in range(max(0, box[0]), min(width, box[2] + 1)):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if g > r and g > b and g * 100 <= lit_green * share:
                count += 1
    return count


def numbers(text, count):
    values = [int(v) for v in text.split(",")]
    if len(values) != count:
        raise ValueError("not %d numbers: %s" % (count, text))
    return values


def shadows(path, lit, share, entries):
    width, height, rows = read(path)
    lit_green = int(lit[2:4], 16)
    lines = []
    for entry in entries:
        colour, corner, box, _ = entry.split(":")
        corner, box = numbers(corner, 2), numbers(box, 4)
        found = find_object(rows, width, height, COLOURS[colour], corner)
        if found is None:
            lines.append("- -")
            continue
        dx, dy = found[1] - corner[0], found[2] - corner[1]
        moved = (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)
        lines.append("%d %d,%d" % (shadowed_ground(rows, width, height, moved, lit_green, share), dx, dy))
    return lines


def places(path, entries):
    """For each entry (<colour>:<left>,<top>, more fields left aside) the
    object found near its place, as "<pixels> <dx>,<dy>", or "0 -"."""
    width, height, rows = read(path)
    words = []
    for entry in entries:
        colour, corner = entry.split(":")[:2]
        corner = numbers(corner, 2)
        found = find_object(rows, width, height, COLOURS[colour], corner)
        words.append("0 -" if found is None else "%d %d,%d" % (found[0], found[1] - corner[0], found[2] - corner[1]))
    return words


def main(argv):
    if len(argv) >= 5 and argv[1] == "shadows":
        print("\n".join(shadows(argv[2], argv[3], int(argv[4]), argv[5:])))
        return 0
    if len(argv) >= 3 and argv[1] == "places":
        print(" ".join(places(argv[2], argv[3:])))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
