#!/usr/bin/env python3
"""The scripted runs' picture reading on pictures drawn here: objects found
by their colour wherever the camera put them, the shadows beside them, the
turret's pose told from several pictures, the colour margins of the pixel
steps. Each case also has its counterpart without what it checks, which
must fail."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, TOOLS)
import picture_checks  # noqa: E402

WIDTH, HEIGHT = 320, 240
LIT = (81, 153, 59)
SHADOW = (26, 42, 18)
SHIP = (43, 83, 248)
CUBE_TOP = (255, 152, 25)
CROSSHAIR = (80, 160, 255)
DEBUG_GREEN = (0, 255, 0)
POND = (20, 64, 140)


class Picture:
    def __init__(self, colour=LIT):
        self.rows = [bytearray(bytes(colour) * WIDTH) for _ in range(HEIGHT)]

    def fill(self, box, colour):
        left, top, right, bottom = box
        for y in range(max(0, top), min(HEIGHT, bottom + 1)):
            for x in range(max(0, left), min(WIDTH, right + 1)):
                self.rows[y][3 * x:3 * x + 3] = bytes(colour)

    def paste(self, corner, size, pixels, scale=1.0):
        w, h = size
        for y in range(h):
            for x in range(w):
                px, py = corner[0] + x, corner[1] + y
                if 0 <= px < WIDTH and 0 <= py < HEIGHT:
                    i = 3 * (y * w + x)
                    self.rows[py][3 * px:3 * px + 3] = bytes(min(255, int(v * scale)) for v in pixels[i:i + 3])

    def save(self, path):
        """An X window dump as xwd -root writes it: TrueColor, 32 bits a
        pixel, least significant byte first."""
        header = [100, 7, 2, 24, WIDTH, HEIGHT, 0, 0, 32, 0, 32, 32, WIDTH * 4, 4, 0xFF0000, 0xFF00, 0xFF, 8, 256, 0,
                  WIDTH, HEIGHT, 0, 0, 0]
        body = bytearray()
        for row in self.rows:
            for x in range(WIDTH):
                body += bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x], 0))
        with open(path, "wb") as out:
            out.write(struct.pack(">25I", *header) + bytes(body))
        return path


# A scene as the plain run's picture holds it: the ship at 100,100 with its
# shadow down to its left, the cube's top at 200,60 with its shadow beside
# the cube's left side.
SHIP_CORNER, SHIP_SIZE, SHIP_SHADOW = (100, 100), (40, 25), (62, 140, 92, 170)
CUBE_CORNER, CUBE_SIZE, CUBE_SHADOW = (200, 60), (40, 20), (186, 87, 197, 106)
ENTRIES = ["blue:%d,%d:%d,%d,%d,%d:400" % (SHIP_CORNER + SHIP_SHADOW),
           "orange:%d,%d:%d,%d,%d,%d:100" % (CUBE_CORNER + CUBE_SHADOW)]


def moved(box, dx, dy):
    return tuple(v + (dx if i % 2 == 0 else dy) for i, v in enumerate(box))


def scene(dx, dy, shadows=True, crosshair=False):
    picture = Picture()
    for corner, size, shadow, colour in ((SHIP_CORNER, SHIP_SIZE, SHIP_SHADOW, SHIP),
                                         (CUBE_CORNER, CUBE_SIZE, CUBE_SHADOW, CUBE_TOP)):
        left, top = corner[0] + dx, corner[1] + dy
        picture.fill((left, top, left + size[0] - 1, top + size[1] - 1), colour)
        if shadows:
            picture.fill(moved(shadow, dx, dy), SHADOW)
    if crosshair:
        # The pointer's ring over the cube's top, cutting its left part off.
        left, top = CUBE_CORNER[0] + dx, CUBE_CORNER[1] + dy
        picture.fill((left + 8, top - 2, left + 11, top + 22), CROSSHAIR)
    return picture


def shell(settings, command, *args):
    """The words a function of tools/play_common.sh prints, with the shell
    variables of settings set once the file is read."""
    script = 'source "$1"; shift; while [ "$1" != -- ]; do declare "$1"; shift; done; shift; "$@"'
    assigned = ["%s=%s" % item for item in settings.items()]
    out = subprocess.run(["bash", "-c", script, "bash", os.path.join(TOOLS, "play_common.sh"), *assigned, "--", command,
                          *args], env=dict(os.environ, TOOLS_DIR=TOOLS), capture_output=True, text=True, check=True)
    return out.stdout.split()


class PictureChecksTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="picture_checks.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def shadows(self, picture):
        lines = picture_checks.shadows(picture.save(self.path("level.xwd")), "%02x%02x%02x" % LIT, 60, ENTRIES)
        return [line.split() for line in lines]

    def test_shadows_are_found_beside_their_objects_wherever_the_camera_stood(self):
        ship_box = (SHIP_SHADOW[2] - SHIP_SHADOW[0] + 1) * (SHIP_SHADOW[3] - SHIP_SHADOW[1] + 1)
        cube_box = (CUBE_SHADOW[2] - CUBE_SHADOW[0] + 1) * (CUBE_SHADOW[3] - CUBE_SHADOW[1] + 1)
        for dx, dy in ((0, 0), (12, -20), (-50, 40), (3, 55)):
            with self.subTest(shift=(dx, dy)):
                self.assertEqual(self.shadows(scene(dx, dy)),
                                 [[str(ship_box), "%d,%d" % (dx, dy)], [str(cube_box), "%d,%d" % (dx, dy)]])
                # In the sun the same places show no shadowed ground.
                self.assertEqual([words[0] for words in self.shadows(scene(dx, dy, shadows=False))], ["0", "0"])

    def test_an_object_farther_than_the_reach_is_not_found(self):
        self.assertEqual(self.shadows(scene(picture_checks.REACH + 6, 0)), [["-", "-"], ["-", "-"]])
        self.assertEqual(self.shadows(Picture()), [["-", "-"], ["-", "-"]])

    def test_places_tell_each_object_and_where_it_stands(self):
        for picture, words in ((scene(12, -20), ["1000 12,-20", "800 12,-20"]), (Picture(), ["0 -", "0 -"])):
            with self.subTest(words=words):
                self.assertEqual(picture_checks.places(picture.save(self.path("places.xwd")), ENTRIES), words)

    def test_the_nearest_of_two_objects_of_a_colour_is_taken(self):
        picture = scene(10, 10)
        # Another blue object within reach, but farther from the ship's place.
        picture.fill((100 + 40, 100 - 40, 100 + 70, 100 - 25), SHIP)
        self.assertEqual(self.shadows(picture)[0][1], "10,10")

    def test_a_ring_drawn_over_an_object_does_not_cut_it(self):
        picture = scene(-7, 5, crosshair=True)
        self.assertEqual(self.shadows(picture)[1][1], "-7,5")
        width, height, rows = picture_checks.read(picture.save(self.path("ring.xwd")))
        found = picture_checks.find_object(rows, width, height, picture_checks.COLOURS["orange"], CUBE_CORNER)
        self.assertEqual(found[1:], [CUBE_CORNER[0] - 7, CUBE_CORNER[1] + 5, CUBE_CORNER[0] + 32, CUBE_CORNER[1] + 24])

    def test_colour_margins_tell_the_debug_green_from_the_ground(self):
        picture = Picture()
        picture.fill((0, 0, 9, 9), DEBUG_GREEN)
        picture.fill((20, 0, 29, 9), SHIP)
        picture.fill((40, 0, 49, 9), POND)
        path = picture.save(self.path("colours.xwd"))
        cases = [("green", WIDTH * HEIGHT - 200), ("green:190", 100), ("blue", 200), ("blue:90", 100),
                 ("green:191", 100), ("red:0", 0)]
        for colour, count in cases:
            with self.subTest(colour=colour):
                self.assertEqual(shell({}, "colour_pixels", path, "0", "0", str(WIDTH), str(HEIGHT), colour),
                                 [str(count)])

    def test_black_is_every_channel_below_the_margin(self):
        # The cutscene stripes: black bands, beside a dark green that is
        # not black and a grey that is only below a wide margin.
        picture = Picture()
        picture.fill((0, 0, 9, 9), (8, 8, 8))
        picture.fill((20, 0, 29, 9), (10, 60, 10))
        picture.fill((40, 0, 49, 9), (70, 70, 70))
        path = picture.save(self.path("black.xwd"))
        for colour, count in (("black", 100), ("black:61", 200), ("black:80", 300), ("black:5", 0)):
            with self.subTest(colour=colour):
                self.assertEqual(shell({}, "colour_pixels", path, "0", "0", "50", "10", colour), [str(count)])

    def test_the_turret_pose_is_told_at_a_shifted_camera_and_past_the_cannon_glow(self):
        def reference(name):
            with open(os.path.join(TOOLS, "play_pictures", "turret_%s.ppm" % name), "rb") as ppm:
                _, size, _, pixels = ppm.read().split(b"\n", 3)
            return tuple(int(v) for v in size.split()), pixels

        # The references' corner, moved into the drawn picture's size.
        corner = (100, 80)

        def turret(name, dx, dy, glow=1.0):
            picture = Picture()
            size, pixels = reference(name)
            picture.paste((corner[0] + dx, corner[1] + dy), size, pixels, glow)
            return picture.save(self.path("%s_%d_%d_%s.xwd" % (name, dx, dy, glow)))

        def pose(*paths):
            words = shell({"TURRET_PICTURE_CORNER": "%d %d" % corner}, "turret_pose", *paths)
            return words[0], words[3]

        aimed, rest = turret("aimed", 18, -22), turret("rest", -25, 10)
        glowing = turret("aimed", 18, -22, glow=1.9)
        self.assertEqual(pose(aimed), ("aimed", os.path.basename(aimed)))
        self.assertEqual(pose(rest), ("rest", os.path.basename(rest)))
        self.assertEqual(pose(glowing)[0], "unknown")
        self.assertEqual(pose(glowing, aimed), ("aimed", os.path.basename(aimed)))
        self.assertEqual(pose(Picture().save(self.path("ground.xwd")))[0], "unknown")


if __name__ == "__main__":
    unittest.main()
