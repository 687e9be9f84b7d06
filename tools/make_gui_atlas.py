#!/usr/bin/env python3
"""Makes the GUI texture atlas from one text file.

The text file names the atlas image, its size and its cells; each cell is a
rectangle of the atlas filled with a simple pattern. The tool writes

  - the atlas as an RGBA PNG,
  - one material per cell, which shows just that cell: the texture unit's
    scale and scroll map the item's texture coordinates 0..1 onto the cell,
  - the metadata file with every cell's size, so that GUI items know their
    size before the atlas has loaded, and the sizes of the materials with
    textures of their own that the text lists (an item made before such a
    material has loaded knows its size too).

Lines (blank lines and lines starting with # are skipped):

  atlas <png file> <width> <height>
  material <material file>
  metadata <ini file>
  cell <material name> <x> <y> <width> <height> <fill> <colour> [<colour>]
  size <material name> <width> <height>
  sizes_of <material file>

sizes_of lists the size of every material of a material file by the PNG its
first texture unit names (beside the material file), as a size line would.
Paths are relative to the text file and may lead out of its directory: the
sample's metadata file belongs to the start-up data, which the game reads it
from, while the atlas and its materials are game data. Colours are r,g,b or r,g,b,a (0-255).
Fills: solid (colour 1), checker (8-pixel squares of colours 1 and 2),
gradient (colour 1 at the top to colour 2 at the bottom), frame (colour 1
inside a 4-pixel border of colour 2), halves (colour 1 on the left half,
colour 2 on the right).

Usage: make_gui_atlas.py <atlas text> [--check]
With --check nothing is written; the exit status is 1 when a written file
would differ from the one on disk.
"""
import os
import struct
import sys
import zlib


class AtlasError(Exception):
    pass


def parse_colour(text, line_number):
    parts = text.split(",")
    if len(parts) not in (3, 4):
        raise AtlasError("line %d: colour %r is not r,g,b or r,g,b,a" % (line_number, text))
    try:
        values = [int(p) for p in parts]
    except ValueError:
        raise AtlasError("line %d: colour %r is not numbers" % (line_number, text))
    if any(v < 0 or v > 255 for v in values):
        raise AtlasError("line %d: colour %r is outside 0-255" % (line_number, text))
    if len(values) == 3:
        values.append(255)
    return tuple(values)


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AtlasError("%s is no PNG image" % path)
    return struct.unpack(">II", head[16:24])


def material_sizes(path, line_number):
    """(name, width, height) of every material in the file with a texture."""
    found = []
    name = None
    with open(path, encoding="utf-8") as source:
        for raw in source:
            words = raw.split()
            if len(words) == 2 and words[0] == "material":
                name = words[1]
            elif len(words) >= 2 and words[0] == "texture" and name is not None:
                image = os.path.join(os.path.dirname(path), words[1])
                if not os.path.isfile(image):
                    raise AtlasError("line %d: %s names the missing texture %s" % (line_number, name, words[1]))
                w, h = png_size(image)
                found.append((name, w, h))
                name = None
    return found


def parse(path):
    atlas = None
    material = None
    metadata = None
    cells = []
    sizes = []
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            words = raw.split()
            if not words or words[0].startswith("#"):
                continue
            kind = words[0]
            if kind == "atlas" and len(words) == 4:
                atlas = (words[1], int(words[2]), int(words[3]))
            elif kind == "material" and len(words) == 2:
                material = words[1]
            elif kind == "metadata" and len(words) == 2:
                metadata = words[1]
            elif kind == "cell" and len(words) in (8, 9):
                name = words[1]
                x, y, w, h = (int(v) for v in words[2:6])
                fill = words[6]
                if fill not in ("solid", "checker", "gradient", "frame", "halves"):
                    raise AtlasError("line %d: unknown fill %r" % (number, fill))
                colours = [parse_colour(c, number) for c in words[7:]]
                if fill != "solid" and len(colours) != 2:
                    raise AtlasError("line %d: fill %s takes two colours" % (number, fill))
                if any(ch in name for ch in " .=\""):
                    raise AtlasError("line %d: material name %r cannot be a metadata key" % (number, name))
                cells.append((name, x, y, w, h, fill, colours))
            elif (kind == "size" and len(words) == 4) or (kind == "sizes_of" and len(words) == 2):
                if kind == "size":
                    listed = [(words[1], int(words[2]), int(words[3]))]
                else:
                    listed = material_sizes(os.path.join(os.path.dirname(os.path.abspath(path)), words[1]), number)
                for name, w, h in listed:
                    if any(ch in name for ch in " .=\""):
                        raise AtlasError("line %d: material name %r cannot be a metadata key" % (number, name))
                    if w <= 0 or h <= 0:
                        raise AtlasError("line %d: the size of %s must be positive" % (number, name))
                    sizes.append((name, w, h))
            else:
                raise AtlasError("line %d: cannot read %r" % (number, raw.strip()))
    if atlas is None or material is None or metadata is None:
        raise AtlasError("the file needs atlas, material and metadata lines")
    _, width, height = atlas
    if width <= 0 or height <= 0:
        raise AtlasError("the atlas size must be positive")
    names = set()
    for name, _, _ in sizes:
        if name in names:
            raise AtlasError("size %s is listed twice" % name)
        names.add(name)
    for name, x, y, w, h, _, _ in cells:
        if name in names:
            raise AtlasError("cell %s is listed twice" % name)
        names.add(name)
        if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > width or y + h > height:
            raise AtlasError("cell %s does not fit the atlas" % name)
    for i, a in enumerate(cells):
        for b in cells[i + 1:]:
            if a[1] < b[1] + b[3] and b[1] < a[1] + a[3] and a[2] < b[2] + b[4] and b[2] < a[2] + a[4]:
                raise AtlasError("cells %s and %s overlap" % (a[0], b[0]))
    return atlas, material, metadata, cells, sizes


def cell_pixel(fill, colours, px, py, w, h):
    first = colours[0]
    second = colours[1] if len(colours) > 1 else first
    if fill == "solid":
        return first
    if fill == "checker":
        return first if ((px // 8) + (py // 8)) % 2 == 0 else second
    if fill == "halves":
        return first if px < w // 2 else second
    if fill == "frame":
        border = px < 4 or py < 4 or px >= w - 4 or py >= h - 4
        return second if border else first
    # gradient, top to bottom
    t = py / (h - 1) if h > 1 else 0.0
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(first, second))


def render(atlas, cells):
    _, width, height = atlas
    pixels = bytearray(width * height * 4)
    for _, x, y, w, h, fill, colours in cells:
        for py in range(h):
            row = (y + py) * width
            for px in range(w):
                offset = (row + x + px) * 4
                pixels[offset:offset + 4] = bytes(cell_pixel(fill, colours, px, py, w, h))
    return bytes(pixels)


def png(width, height, pixels):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + pixels[y * width * 4:(y + 1) * width * 4] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def number(value):
    text = "%.9g" % value
    return text


def materials(atlas, cells):
    png_name, width, height = atlas
    out = ["// Made by tools/make_gui_atlas.py from gui_atlas.txt: do not edit.",
           "// One material per atlas cell; the texture unit's scale and scroll",
           "// (applied around the texture's centre) map 0..1 onto the cell."]
    for name, x, y, w, h, _, _ in cells:
        su = width / w
        sv = height / h
        # uv' = uv / s + (0.5 - 0.5 / s) + scroll must give x / W at uv = 0.
        scroll_u = x / width - (0.5 - 0.5 / su)
        scroll_v = y / height - (0.5 - 0.5 / sv)
        out += ["",
                "material %s" % name,
                "{",
                "    technique",
                "    {",
                "        pass",
                "        {",
                "            lighting off",
                "            depth_check off",
                "            depth_write off",
                "            cull_hardware none",
                "            scene_blend alpha_blend",
                "            vertex_program_ref gui_vp",
                "            {",
                "            }",
                "            fragment_program_ref gui_fp",
                "            {",
                "            }",
                "            texture_unit",
                "            {",
                "                texture %s" % png_name,
                "                tex_address_mode clamp",
                "                filtering none",
                "                scale %s %s" % (number(su), number(sv)),
                "                scroll %s %s" % (number(scroll_u), number(scroll_v)),
                "            }",
                "        }",
                "    }",
                "}"]
    return "\n".join(out) + "\n"


def metadata_ini(cells, sizes):
    # The INI reader has no comment syntax: entries only.
    lines = ["%s=%dx%d" % (name, w, h) for name, _, _, w, h, _, _ in cells]
    lines += ["%s=%dx%d" % size for size in sizes]
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--check"):
        sys.stderr.write(__doc__)
        return 2
    source = argv[1]
    check = len(argv) == 3
    try:
        atlas, material, metadata, cells, sizes = parse(source)
    except (AtlasError, ValueError, OSError) as error:
        sys.stderr.write("%s: %s\n" % (source, error))
        return 2
    base = os.path.dirname(os.path.abspath(source))
    outputs = {
        os.path.join(base, atlas[0]): png(atlas[1], atlas[2], render(atlas, cells)),
        os.path.join(base, material): materials(atlas, cells).encode("utf-8"),
        os.path.join(base, metadata): metadata_ini(cells, sizes).encode("utf-8"),
    }
    stale = []
    for path, data in outputs.items():
        try:
            with open(path, "rb") as present:
                same = present.read() == data
        except OSError:
            same = False
        if check:
            if not same:
                stale.append(path)
        elif not same:
            with open(path, "wb") as out:
                out.write(data)
    for path in stale:
        sys.stderr.write("out of date: %s\n" % path)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
