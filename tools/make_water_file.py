#!/usr/bin/env python3
"""Writes a level's ".water" file (the water simulation's origin, size, texture
name and per-unit height offsets) from a small text description.

The text, one statement a line ("#" starts a comment):
    origin X Y Z          world position of cell (0, 0)
    size W H              extent of the water area in world units
    texture NAME          the texture name the file carries
    offset V              height offset of every point (default 0)
    rect X0 Y0 X1 Y1 V    height offset V for the whole units X0 <= x < X1, Y0 <= y < Y1

The binary form is the engine's binary serialisation of the record: its
fields in ascending order of their name hashes, big-endian floats, strings as
a 4-byte length and the bytes, the data as a 4-byte count and its four-float
records ((int)W records per row, (int)H rows).

    tools/make_water_file.py source.txt out.water
"""
import struct
import sys


def name_hash(text):
    value = 0x811C9DC5
    for byte in text.encode("utf-8"):
        if byte >= 0x80:
            byte -= 0x100
        value ^= byte & 0xFFFFFFFF
        value = (value * 0x01000193) & 0xFFFFFFFF
    return value


def record(fields):
    """fields: name -> bytes; written in ascending hash order."""
    return b"".join(fields[name] for name in sorted(fields, key=name_hash))


def floats(names, values):
    return record({name: struct.pack(">f", value) for name, value in zip(names, values)})


def build(text):
    origin = (0.0, 0.0, 0.0)
    size = (0.0, 0.0)
    texture = ""
    offset = 0.0
    rects = []
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        try:
            if words[0] == "origin" and len(words) == 4:
                origin = tuple(float(w) for w in words[1:])
            elif words[0] == "size" and len(words) == 3:
                size = tuple(float(w) for w in words[1:])
            elif words[0] == "texture" and len(words) == 2:
                texture = words[1]
            elif words[0] == "offset" and len(words) == 2:
                offset = float(words[1])
            elif words[0] == "rect" and len(words) == 6:
                rects.append(tuple(float(w) for w in words[1:]))
            else:
                raise ValueError(line)
        except ValueError:
            raise SystemExit("line %d: cannot read %r" % (number, line))
    width, height = int(size[0]), int(size[1])
    if width < 0 or height < 0:
        raise SystemExit("the size must not be negative")
    data = []
    for y in range(height):
        for x in range(width):
            z = offset
            for x0, y0, x1, y1, value in rects:
                if x0 <= x < x1 and y0 <= y < y1:
                    z = value
            data.append(floats("xyzw", (0.0, 0.0, z, 0.0)))
    encoded = texture.encode("utf-8")
    return record({
        "origin": floats("xyz", origin),
        "size": floats("xy", size),
        "texture": struct.pack(">I", len(encoded)) + encoded,
        "data": struct.pack(">I", len(data)) + b"".join(data),
    })


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        payload = build(source.read())
    with open(sys.argv[2], "wb") as out:
        out.write(payload)


if __name__ == "__main__":
    main()
