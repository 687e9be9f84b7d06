#!/usr/bin/env python3
"""Writes tests/fuzz/FuzzUnits.cmake: the engine sources the fuzz targets need.

The fuzz build (clang, sanitizers, coverage) compiles only these. They are
found from a built dev tree: the fuzz targets' sources are compiled there with
the flags of a test, and every engine object that defines a symbol one of them
uses is taken, then the objects those use, and so on; so is every source that
registers something at start-up (static initialisers run in whatever program
links the layers). Then the fuzz preset is
built with that list; what clang's objects need beyond gcc's (the sanitizers
refer to type information, for one) shows as undefined symbols, whose
sources join the list until every target links.

    tools/fuzz_units.py [build directory, default build/dev]

The build directory must compile each source alone (configure it with
-DVARN_UNITY_BUILD=OFF): a unity build's objects hold whole batches.

Run it when a fuzz target fails to link with an undefined reference (the code
it reads came to need another source file), or after adding a fuzz target.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "dev"))
FUZZ_DIR = os.path.join(ROOT, "tests", "fuzz")
OUTPUT = os.path.join(FUZZ_DIR, "FuzzUnits.cmake")
BRENMOOR = os.path.join(ROOT, "brenmoor")
STRONG = set("TDBRG")


def demangled_definitions(obj):
    out = subprocess.run(["nm", "-g", "-C", "--defined-only", obj], capture_output=True, text=True,
                         check=True).stdout
    return [line.split(" ", 2)[2] for line in out.splitlines() if len(line.split(" ", 2)) == 3]


def write_units(sources):
    with open(OUTPUT, "w") as f:
        f.write("# The engine sources (under brenmoor/) that the fuzz targets need: the\n"
                "# fuzz build compiles these and nothing else. Written by\n"
                "# tools/fuzz_units.py; run it again when a fuzz target fails to link with\n"
                "# an undefined reference, or after adding a fuzz target.\n"
                "set(VARN_FUZZ_UNITS\n")
        for src in sorted(sources):
            f.write(f"  {src}\n")
        f.write(")\n")


def undefined_in_fuzz_build(targets=()):
    """Builds the fuzz preset (only the given targets, if any); the symbols
    its links found undefined."""
    subprocess.run(["cmake", "--preset", "fuzz"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    target_args = ["--target", *targets] if targets else []
    run = subprocess.run(["cmake", "--build", "--preset", "fuzz", *target_args, "--", "-k", "0"], cwd=ROOT,
                         capture_output=True, text=True)
    missing = set()
    for line in run.stdout.splitlines():
        for marker in ("undefined symbol: ", "undefined reference to `"):
            at = line.find(marker)
            if at >= 0:
                missing.add(line[at + len(marker):].rstrip("'").strip())
    if run.returncode != 0 and not missing:
        sys.exit("the fuzz build failed for another reason:\n" + run.stdout[-4000:])
    return missing


def symbols(obj):
    """(defined strongly, defined weakly, undefined) global symbols of an object."""
    out = subprocess.run(["nm", "-g", obj], capture_output=True, text=True, check=True).stdout
    strong, weak, undefined = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ("U", "w"):
            if parts[0] == "U":
                undefined.add(parts[1])
        elif len(parts) == 3:
            (strong if parts[1] in STRONG else weak).add(parts[2])
    return strong, weak, undefined


def main():
    with open(os.path.join(BUILD, "compile_commands.json")) as f:
        commands = json.load(f)
    layer_objects = {}  # object path -> source path
    other_objects = []  # the game's, the tests' and the tools'
    test_command = None
    for entry in commands:
        src = entry["file"]
        args = shlex.split(entry["command"])
        out = args[args.index("-o") + 1]
        if not (src.startswith(BRENMOOR + os.sep) and "/CMakeFiles/varn_" in out):
            other_objects.append(os.path.join(entry["directory"], out))
        if src.startswith(BRENMOOR + os.sep) and "/CMakeFiles/varn_" in out:
            layer_objects[os.path.join(entry["directory"], out)] = src
        elif "/tests/" in src and src.endswith("Test.cpp") and test_command is None:
            test_command = entry
    if not layer_objects or test_command is None:
        sys.exit(f"{BUILD}: no layer objects or tests in compile_commands.json (build the dev preset first, configured with -DVARN_UNITY_BUILD=OFF)")
    missing = [o for o in layer_objects if not os.path.exists(o)]
    if missing:
        sys.exit(f"{BUILD}: {len(missing)} objects are not built (build the dev preset first)")

    defined_by = {}
    weakly_defined_by = {}
    undefined_in = {}
    for obj in layer_objects:
        strong, weak, undefined = symbols(obj)
        undefined_in[obj] = undefined
        for s in strong:
            defined_by.setdefault(s, obj)
        for s in weak:
            weakly_defined_by.setdefault(s, obj)

    # The fuzz targets, compiled with a test's flags (drop the launcher, the
    # output and the dependency file).
    args = shlex.split(test_command["command"])
    while args and not os.path.basename(args[0]).startswith(("c++", "g++", "clang")):
        args.pop(0)
    flags = []
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT"):
            skip = True
            continue
        if a == "-MD" or a == test_command["file"]:
            continue
        flags.append(a)
    flags.append("-I" + FUZZ_DIR)
    wanted = set()
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(FUZZ_DIR)):
            if not name.endswith(".cpp"):
                continue
            obj = os.path.join(tmp, name + ".o")
            subprocess.run([args[0], *flags, "-c", os.path.join(FUZZ_DIR, name), "-o", obj],
                           cwd=test_command["directory"], check=True)
            wanted |= symbols(obj)[2]

    needed = set()

    def take(pending):
        seen = set()
        while pending:
            s = pending.pop()
            if s in seen:
                continue
            seen.add(s)
            obj = defined_by.get(s) or weakly_defined_by.get(s)
            if obj is None or obj in needed:
                continue
            needed.add(obj)
            pending.extend(undefined_in[obj])

    # Registrations made by static initialisers run in every program that
    # links the layers: the sources that make them come too, with what they
    # need. Those are the sources that register at start-up, and those that
    # nothing refers to but that have initialisers (they exist for them).
    referenced = set()
    for obj, undefined in undefined_in.items():
        referenced |= undefined
    for obj in other_objects:
        if os.path.exists(obj):
            referenced |= symbols(obj)[2]
    for obj, src in layer_objects.items():
        with open(src, errors="replace") as f:
            registers = "VARN_STARTUP_REGISTRATION(" in f.read()
        if not registers:
            sections = subprocess.run(["readelf", "-S", "-W", obj], capture_output=True, text=True,
                                      check=True).stdout
            own = {s for s, o in defined_by.items() if o == obj}
            registers = ".init_array" in sections and not (own & referenced)
        if registers:
            wanted |= undefined_in[obj]
            needed.add(obj)
    take(list(wanted))
    by_demangled = {}
    for obj in layer_objects:
        for name in demangled_definitions(obj):
            by_demangled.setdefault(name, obj)
    for _ in range(20):
        write_units(os.path.relpath(layer_objects[o], BRENMOOR) for o in needed)
        missing = undefined_in_fuzz_build()
        if not missing:
            break
        added = False
        for name in missing:
            obj = by_demangled.get(name)
            if obj is None:
                sys.exit(f"no engine source defines {name}")
            if obj not in needed:
                needed.add(obj)
                take(list(undefined_in[obj]))
                added = True
        if not added:
            sys.exit("the fuzz build still misses: " + ", ".join(sorted(missing)))
    else:
        sys.exit("the fuzz build did not link after 20 rounds")
    print(f"{OUTPUT}: {len(needed)} of {len(layer_objects)} engine sources")

if __name__ == "__main__":
    main()
