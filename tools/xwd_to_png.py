#!/usr/bin/env python3
"""Converts a TrueColor X window dump (what `xwd -root` writes) to a PNG.

    tools/xwd_to_png.py screenshot.xwd screenshot.png

Only the standard library is used: the 100-byte header (25 big-endian 32-bit
fields) gives the size, the pixel layout and the colour masks; pixels of 24 or
32 bits (BGRX on x86) become 8-bit RGB rows, deflated with zlib.
"""
import struct
import sys
import zlib

HEADER_FIELDS = 25


def read_xwd(data):
    """(width, height, rows of RGB bytes) of an XWD image."""
    if len(data) < HEADER_FIELDS * 4:
        raise ValueError("too short for an XWD header")
    h = struct.unpack(">%dI" % HEADER_FIELDS, data[:HEADER_FIELDS * 4])
    header_size, version, pixmap_format = h[0], h[1], h[2]
    width, height = h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    visual_class = h[13]
    masks = h[14:17]
    ncolours = h[19]
    if version != 7 or pixmap_format != 2:
        raise ValueError("not a version 7 ZPixmap dump")
    if visual_class not in (4, 5) or bits_per_pixel not in (24, 32):
        raise ValueError("only TrueColor dumps of 24 or 32 bits per pixel are read")
    pixel_bytes = bits_per_pixel // 8
    start = header_size + ncolours * 12
    if width == 0 or height == 0 or bytes_per_line < width * pixel_bytes:
        raise ValueError("bad image size")
    if len(data) < start + bytes_per_line * height:
        raise ValueError("the dump is cut short")

    shifts = []
    for mask in masks:
        if mask == 0:
            raise ValueError("a colour mask is empty")
        shift = 0
        while not (mask >> shift) & 1:
            shift += 1
        shifts.append((mask, shift, (mask >> shift)))
    endian = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * pixel_bytes]
        row = bytearray(width * 3)
        if pixel_bytes == 4 and endian == "little" and tuple(masks) == (0xFF0000, 0xFF00, 0xFF):
            # BGRX bytes: the common case, by slices.
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(row))
            continue
        for x in range(width):
            value = int.from_bytes(line[x * pixel_bytes:(x + 1) * pixel_bytes], endian)
            for c, (mask, shift, top) in enumerate(shifts):
                channel = (value & mask) >> shift
                row[x * 3 + c] = channel if top == 255 else channel * 255 // top
        rows.append(bytes(row))
    return width, height, rows


def png_bytes(width, height, rows):
    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], "rb") as f:
            width, height, rows = read_xwd(f.read())
    except (OSError, ValueError) as error:
        sys.stderr.write("xwd_to_png: %s: %s\n" % (argv[1], error))
        return 1
    with open(argv[2], "wb") as f:
        f.write(png_bytes(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
