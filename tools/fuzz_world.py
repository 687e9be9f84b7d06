#!/usr/bin/env python3
"""Writes tests/fuzz/FuzzWorldUnits.cmake: the game sources of the fuzz world.

The fuzz targets that run on the game's world link the object library
tarvik_fuzz_world, compiled from the sources this list names and nothing
else. They are read from a built dev tree's game objects (the layer's
batches, told apart source by source by their line information; see Batch):
the sources taken are those that define a symbol that a world target's entry
point (compiled here with the game's flags), a target's own game sources or
a source already taken uses, and every source that registers types at
start-up (`VARN_STARTUP_REGISTRATION`: the readers look the types up by name,
and nothing else refers to such a source), less the few the world leaves
out (LEFT_OUT below). A source a world target compiles itself never joins
the world (it would be defined twice). Then the world's targets are built in
the fuzz preset; a symbol that clang's objects need beyond gcc's shows as
undefined, and the source defining it joins the list, until they link.

    tools/fuzz_world.py [build directory, default build/dev] [-j N] [--no-link-check]
                        [--why SOURCE]...

Build the dev preset first. Run it after a change to the game's headers or
sources that the world's targets read, when a world target fails to link, or
after adding a target that links tarvik_fuzz_world; the link check needs the
fuzz preset and builds only the world's targets. `--why gameplay/World.cpp`
prints what brought a source in.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fuzz_units import symbols, undefined_in_fuzz_build  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUZZ_DIR = os.path.join(ROOT, "tests", "fuzz")
FUZZ_CMAKE = os.path.join(FUZZ_DIR, "CMakeLists.txt")
OUTPUT = os.path.join(FUZZ_DIR, "FuzzWorldUnits.cmake")
TARVIK = os.path.join(ROOT, "tarvik")
WORLD = "tarvik_fuzz_world"

# Sources that stay out of the world, though some register types at start-up: the
# world's targets read no file that names their types (the bosses' movers,
# the towers' GUI messages, the campaigns' and packets' records, which the
# progress targets register themselves; the movers' shared code and Lua
# bindings, which only the movers use), and the shop's links are compiled
# by the menu target that reads them.
LEFT_OUT = {
    "core/CoreTypeRegistration.cpp",
    "gameplay/TowerMsgs.cpp",
    "gameplay/behaviour/BossGunshipMover.cpp",
    "gameplay/behaviour/BossHighwayTankMover.cpp",
    "gameplay/behaviour/BossWarcarMover.cpp",
    "gameplay/behaviour/BossMoverBindings.cpp",
    "gameplay/behaviour/BossMoverCommon.cpp",
    "menu/ShopLinks.cpp",
}


def world_targets():
    """{fuzz target: [its own game sources]} for the targets linking the world."""
    with open(FUZZ_CMAKE) as f:
        text = f.read()
    sources = {}
    for m in re.finditer(r"target_sources\((fuzz_\w+) PRIVATE([^)]*)\)", text):
        sources.setdefault(m.group(1), []).extend(
            os.path.relpath(p.replace("${PROJECT_SOURCE_DIR}", ROOT), TARVIK) for p in m.group(2).split())
    linked = re.findall(r"target_link_libraries\((fuzz_\w+) PRIVATE " + WORLD + r"\)", text)
    entries = dict(re.findall(r"^\s+(\w+):(\w+)\)?$", text, re.M))
    return {t: (entries[t[len("fuzz_"):]], sources.get(t, [])) for t in linked}


def is_startup(name):
    return name.startswith("_GLOBAL__sub_I") or "__static_initialization_and_destruction" in name


PC_RELATIVE = ("R_X86_64_PC32", "R_X86_64_PLT32", "R_X86_64_GOTPCREL", "R_X86_64_GOTPCRELX",
               "R_X86_64_REX_GOTPCRELX")


def game_layer(build):
    """The game layer's compile entries: [(object, [its sources])] and one entry's command."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    layer, command = [], None
    for entry in commands:
        args = shlex.split(entry["command"])
        out = args[args.index("-o") + 1]
        if "/CMakeFiles/tarvik.dir/" not in "/" + out:
            continue
        command = command or entry
        src = entry["file"]
        if "/Unity/" in src:
            with open(src) as f:
                sources = re.findall(r'^#include "([^"]+\.cpp)"', f.read(), re.M)
        else:
            sources = [src]
        layer.append((os.path.join(entry["directory"], out),
                      [os.path.relpath(s, TARVIK) for s in sources]))
    if not layer:
        sys.exit(f"{build}: no game layer in compile_commands.json (configure the dev preset first)")
    missing = [o for o, _ in layer if not os.path.exists(o)]
    if missing:
        sys.exit(f"{build}: {len(missing)} game objects are not built (build the dev preset first)")
    return layer, command


def compile_entries(build, command, entries, jobs):
    """Compiles the fuzz entry points with the game layer's flags; {source: object}."""
    args = shlex.split(command["command"])
    while args and not os.path.basename(args[0]).startswith(("c++", "g++", "clang")):
        args.pop(0)
    flags, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT"):
            skip = True
        elif a == "-MD" or a == command["file"] or a.startswith(("-O", "-g", "-Werror")):
            continue
        else:
            flags.append(a)
    flags += ["-O0", "-g0", "-I" + FUZZ_DIR]
    launcher = [shutil.which("ccache")] if shutil.which("ccache") else []
    out_dir = os.path.join(build, "fuzz_world")
    os.makedirs(out_dir, exist_ok=True)

    def one(src):
        obj = os.path.join(out_dir, os.path.basename(src) + ".o")
        run = subprocess.run([*launcher, args[0], *flags, "-c", src, "-o", obj], cwd=command["directory"],
                             capture_output=True, text=True)
        return src, obj if run.returncode == 0 else None, run.stderr[-3000:]

    objects, failed = {}, []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for src, obj, error in pool.map(one, entries):
            if obj is None:
                failed.append(f"{src}:\n{error}")
            objects[src] = obj
    if failed:
        sys.exit("these fuzz entry points do not compile:\n" + "\n".join(failed))
    return objects


def tool(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout


class Batch:
    """What one object of the game layer defines and refers to, source by source.

    The layer compiles in batches, so an object's symbols are told apart by
    the line information (-g1): a function or variable belongs to the source
    its definition's first line is in, or to no source (a header's inline
    code, emitted wherever it is used). Its references are its relocations
    and the functions the compiler inlined into it (from the debug
    information: inside a batch, a source's function may be inlined into
    another's and leave no relocation). The static initialisers of a batch
    are one function: their references go to the source of the last line of
    a game source before them.
    """

    def __init__(self, obj, sources):
        self.obj = obj
        self.sources = set(sources)
        self.file_of = {}  # symbol -> game source of its definition
        for line in tool("nm", "-l", "--defined-only", obj).splitlines():
            head, _, where = line.partition("\t")
            parts = head.split()
            if len(parts) == 3 and where:
                src = self.game_source(where.rsplit(":", 1)[0])
                if src and not is_startup(parts[2]):
                    self.file_of[parts[2]] = src
        sections = {}
        for line in tool("readelf", "-SW", obj).splitlines():
            m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
            if m:
                sections[m.group(2) if m.group(2) not in sections else m.group(2) + "#" + m.group(1)] = m.group(1)
        self.section_index = sections
        self.in_section = {}  # section index -> [(start, end, name)]
        self.strong, self.weak, self.local = set(), set(), set()
        for line in tool("readelf", "-sW", obj).splitlines():
            parts = line.split()
            if len(parts) < 8 or not parts[0].endswith(":") or parts[3] not in ("FUNC", "OBJECT"):
                continue
            value, size, bind, ndx, name = int(parts[1], 16), int(parts[2], 0), parts[4], parts[6], parts[7]
            if ndx == "UND":
                continue
            self.in_section.setdefault(ndx, []).append((value, value + max(size, 1), name))
            (self.local if bind == "LOCAL" else self.weak if bind == "WEAK" else self.strong).add(name)
        self.edges = {}  # symbol -> symbols it refers to
        self.startup = {}  # game source -> symbols its static initialisers refer to
        self.read_relocations()
        self.read_code()
        self.read_inlined()

    def game_source(self, path):
        if not path:
            return None
        path = os.path.normpath(os.path.join(ROOT, path))
        rel = os.path.relpath(path, TARVIK)
        return rel if rel in self.sources else None

    def key(self, name):
        if name.endswith(".localalias") and name[: -len(".localalias")] not in self.local:
            return name[: -len(".localalias")]  # a global function's alias for calls within its object
        return (self.obj, name) if name in self.local else name

    def containing(self, section_index, offset):
        return [n for start, end, n in self.in_section.get(section_index, ()) if start <= offset < end]

    def target(self, kind, name, addend):
        if name.startswith(".") and name in self.section_index:
            # A reference through a section names the file's own objects and
            # functions (the others are named): the one holding the address,
            # or the one it ends at (a pointer past an array's end).
            index = self.section_index[name]
            offset = addend + (4 if kind in PC_RELATIVE else 0)
            names = [n for n in self.containing(index, offset) if n in self.local] or \
                [n for n in self.containing(index, offset - 1) if n in self.local]
        else:
            names = [name]
        return [n for n in names if not is_startup(n)]

    def read_relocations(self):
        """The data's references (vtables, tables of functions): its relocations."""
        section = None
        for line in tool("readelf", "-rW", self.obj).splitlines():
            m = re.match(r"Relocation section '\.rela(\S+)'", line)
            if m:
                name = m.group(1)
                skip = name.startswith((".debug", ".eh_frame", ".text", ".init_array", ".gcc_except"))
                section = None if skip else self.section_index.get(name)
                continue
            parts = line.split()
            if section is None or len(parts) < 5 or not re.fullmatch(r"[0-9a-f]{16}", parts[0]):
                continue
            addend = 0
            if len(parts) >= 7 and parts[5] in "+-":
                addend = int(parts[6], 16) * (1 if parts[5] == "+" else -1)
            for source in self.containing(section, int(parts[0], 16)):
                for t in self.target(parts[2], parts[4], addend):
                    self.edges.setdefault(source, set()).add(t)

    def read_code(self):
        """The code's references: its relocations, and its calls and jumps to
        functions of the same section, which the assembler resolved without
        one. The static initialisers' go to the game source of the last line
        they show before them."""
        listing = tool("objdump", "-d", "-r", "--no-show-raw-insn", self.obj)
        # Line information only where the static initialisers are: objdump is
        # slow to look lines up.
        cold = [a for s in (".text.startup", ".text.unlikely") if s in self.section_index for a in ("-j", s)]
        if cold:
            listing += tool("objdump", "-d", "-l", "-r", "--no-show-raw-insn", *cold, self.obj)
        # An instruction's own target (a call or jump within its section)
        # counts only when no relocation follows it: otherwise objdump shows
        # the unrelocated address, the next instruction's.
        state = {"current": None, "startup": False, "owner": None, "pending": None}

        def add(found):
            if state["startup"]:
                if state["owner"]:
                    self.startup.setdefault(state["owner"], set()).update(found)
            elif state["current"]:
                self.edges.setdefault(state["current"], set()).update(found)

        def settle():
            if state["pending"]:
                add(state["pending"])
            state["pending"] = None

        lines = False
        for line in listing.splitlines():
            if line.startswith("Disassembly of section"):
                settle()
                lines = line.split()[-1].rstrip(":") in (".text.startup", ".text.unlikely")
                state["current"] = None
                continue
            m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
            if m:
                settle()
                state.update(current=m.group(1), startup=is_startup(m.group(1)), owner=None)
                continue
            if state["current"] is None or state["startup"] and not lines:
                continue
            m = re.match(r"\s+[0-9a-f]+: (R_X86_64_\w+)\s+(\S+)$", line)
            if m:
                state["pending"] = None
                name, addend = m.group(2), 0
                a = re.match(r"(.+?)([+-])0x([0-9a-f]+)$", name)
                if a:
                    name, addend = a.group(1), int(a.group(3), 16) * (1 if a.group(2) == "+" else -1)
                add(self.target(m.group(1), name, addend))
                continue
            if re.match(r"\s+[0-9a-f]+:\t", line):
                settle()
                m = re.search(r"<([^>+]+)(?:\+0x[0-9a-f]+)?>", line)
                if m and m.group(1) != state["current"] and not m.group(1).startswith(".") \
                        and not is_startup(m.group(1)):
                    state["pending"] = [m.group(1)]
                continue
            if state["startup"]:
                m = re.match(r"^(\S+):\d+", line)
                if m:
                    settle()
                    state["owner"] = self.game_source(m.group(1)) or state["owner"]
        settle()

    def read_inlined(self):
        stack = []  # (depth, concrete function or None)
        die = None
        for line in tool("llvm-dwarfdump", "--debug-info", self.obj).splitlines():
            m = re.match(r"0x[0-9a-f]+:(\s+)(DW_TAG_\w+)", line)
            if m:
                self.close_die(die, stack)
                die = {"depth": len(m.group(1)), "tag": m.group(2)}
                continue
            m = re.match(r"\s+(DW_AT_\w+)\s+\((.*)\)$", line)
            if m and die is not None:
                value = m.group(2)
                quoted = re.search(r'"([^"]*)"', value)
                die[m.group(1)] = quoted.group(1) if quoted else value
        self.close_die(die, stack)

    def close_die(self, die, stack):
        if die is None:
            return
        while stack and stack[-1][0] >= die["depth"]:
            stack.pop()
        concrete = next((f for _, f in reversed(stack) if f), None)
        if die["tag"] == "DW_TAG_subprogram" and ("DW_AT_low_pc" in die or "DW_AT_ranges" in die):
            concrete = (die.get("DW_AT_linkage_name") or die.get("DW_AT_specification")
                        or die.get("DW_AT_abstract_origin") or die.get("DW_AT_name"))
            # A definition's own place, where its first line is a header's (a
            # constructor starts with its members' initialisers).
            src = self.game_source(die.get("DW_AT_decl_file", ""))
            if concrete and src and concrete not in self.file_of:
                self.file_of[concrete] = src
            if concrete and concrete.startswith("_GLOBAL__sub_I"):
                concrete = None  # static initialisers: read_startup
            stack.append((die["depth"], concrete))
            return
        if die["tag"] == "DW_TAG_inlined_subroutine" and concrete and "DW_AT_abstract_origin" in die:
            self.edges.setdefault(concrete, set()).add(die["DW_AT_abstract_origin"])
        stack.append((die["depth"], None))


def undefined_in_world_links(targets):
    """Builds the world's targets in the fuzz preset; the symbols their links found undefined."""
    return undefined_in_fuzz_build(targets)


def write_units(sources):
    with open(OUTPUT, "w") as f:
        f.write("# The game sources (under tarvik/) of the fuzz programs' world, the object\n"
                "# library tarvik_fuzz_world. Written by tools/fuzz_world.py; run it again\n"
                "# after changing the game's headers or sources the world's targets read,\n"
                "# when a world target fails to link, or after adding a world target.\n"
                "set(TARVIK_WORLD_UNITS\n")
        for src in sorted(sources):
            f.write(f"  {src}\n")
        f.write(")\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("--no-link-check", action="store_true")
    parser.add_argument("--why", action="append", default=[], metavar="SOURCE",
                        help="print what brought a game source (tarvik/-relative) into the world")
    opts = parser.parse_args()
    build = os.path.abspath(opts.build)

    targets = world_targets()
    if not targets:
        sys.exit(f"{FUZZ_CMAKE}: no target links {WORLD}")
    own = {s for _, srcs in targets.values() for s in srcs}
    layer, command = game_layer(build)
    game = sorted(s for _, sources in layer for s in sources)
    entries = [os.path.join(FUZZ_DIR, main + ".cpp") for main, _ in targets.values()]
    entry_objects = compile_entries(build, command, entries, opts.jobs)
    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        batches = list(pool.map(lambda entry: Batch(*entry), layer))

    strong_in, weak_in = {}, {}  # symbol -> game source (None: a header's)
    edges, nodes_of = {}, {}  # symbol key -> keys; game source -> its symbol keys
    for batch in batches:
        for name in batch.strong | batch.weak | batch.local:
            key = batch.key(name)
            src = batch.file_of.get(name)
            if name in batch.strong:
                strong_in.setdefault(name, src)
            elif name in batch.weak:
                weak_in.setdefault(name, src)
            if src:
                nodes_of.setdefault(src, set()).add(key)
            edges.setdefault(key, set()).update(batch.key(n) for n in batch.edges.get(name, ()))
        for src, names in batch.startup.items():
            nodes_of.setdefault(src, set()).add(("startup", src))
            edges[("startup", src)] = {batch.key(n) for n in names}

    needed, taken, passed = set(), set(), set()
    unplaced = set()

    came_from = {}  # what brought a source or a symbol in (--why)

    def take(src, pending, by=None):
        if src in taken or src in LEFT_OUT:
            return
        taken.add(src)
        came_from.setdefault(src, by)
        if src not in own:
            needed.add(src)
        for key in nodes_of.get(src, ()):
            came_from.setdefault(key, src)
            pending.append(key)

    def follow(pending):
        while pending:
            key = pending.pop()
            if isinstance(key, tuple) and key[0] == "startup":
                for k in edges.get(key, ()):
                    came_from.setdefault(k, key)
                    pending.append(k)
                continue
            if isinstance(key, tuple):
                # A source's own file-local functions come with it; one that
                # another source's code reaches is a copy the compiler folded
                # with that source's identical one (or inlined there): its
                # references count, its source does not.
                src = None
            elif key in strong_in:
                src = strong_in[key]
                if src is None:
                    unplaced.add(key)
            elif key in weak_in:
                src = weak_in[key]
            else:
                continue  # not the game's: the engine, the libraries
            if src:
                take(src, pending, key)
            if key not in passed:
                passed.add(key)
                for k in edges.get(key, ()):
                    came_from.setdefault(k, key)
                    pending.append(k)

    pending = []
    for obj in entry_objects.values():
        pending.extend(symbols(obj)[2])
    for src in sorted(own):
        take(src, pending)
    for src in game:
        if src in LEFT_OUT or src in own:
            continue
        with open(os.path.join(TARVIK, src), errors="replace") as f:
            if "VARN_STARTUP_REGISTRATION(" in f.read():
                take(src, pending)
    follow(pending)
    for src in opts.why:
        chain, at = [], src
        while at is not None and len(chain) < 60:
            chain.append(at if isinstance(at, str) and at in taken else demangle(at) if isinstance(at, str)
                         else f"{at[1]} ({os.path.basename(str(at[0]))})")
            at = came_from.get(at)
        print(f"why {src}:\n  " + "\n  <- ".join(chain))
    if unplaced:
        print(f"{len(unplaced)} game symbols without line information were not placed in a source, as "
              + ", ".join(demangle(s) for s in sorted(unplaced)[:8]), file=sys.stderr)

    if not opts.no_link_check:
        for _ in range(20):
            write_units(needed)
            missing = undefined_in_world_links(sorted(targets))
            if not missing:
                break
            added = False
            for batch in batches:
                for name in batch.strong:
                    src = batch.file_of.get(name)
                    if src and src not in taken and demangle(name) in missing:
                        pending = []
                        take(src, pending)
                        follow(pending)
                        added = True
            if not added:
                sys.exit("the world's targets still miss (tools/fuzz_units.py adds engine sources): "
                         + ", ".join(sorted(missing)))
        else:
            sys.exit("the world's targets did not link after 20 rounds")
    write_units(needed)
    print(f"{OUTPUT}: {len(needed)} of {len(game)} game sources")


def demangle(name):
    return tool("c++filt", name).strip()


if __name__ == "__main__":
    main()
