#!/usr/bin/env python3
"""Makes a pack of the game data: a zip file of every file below a directory,
named by its path from there ("meshes/error.mesh"), deflated, in name order
and with fixed times, so the same files always make the same bytes.

    tools/make_pack.py <directory> <pack.zip>

The game mounts the packs of data/packs/<mount>/ (and data/packs/ itself for
the game data) before or after the loose directories, as "load_order" says.
The sample installation's pack: tools/make_pack.py data/data_engine
data/packs/engine/engine.zip
"""
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, pack = argv[1], argv[2]
    if not os.path.isdir(source):
        sys.stderr.write("Not a directory: %s\n" % source)
        return 1
    names = []
    for folder, directories, files in os.walk(source):
        directories.sort()
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or name.startswith("."):
                continue
            names.append(os.path.relpath(path, source).replace(os.sep, "/"))
    os.makedirs(os.path.dirname(os.path.abspath(pack)), exist_ok=True)
    temporary = pack + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(names):
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            with open(os.path.join(source, name), "rb") as data:
                archive.writestr(entry, data.read())
    os.replace(temporary, pack)
    print("%s: %d files" % (pack, len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
