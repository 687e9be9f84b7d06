#!/usr/bin/env python3
"""Prints what the compile of a target cost, unit by unit.

Reads the CPU log written by time_unit.sh ("<seconds> <object>" per compile)
and the build's compile_commands.json, preprocesses every unit in the log
again and prints:
  - each unit's CPU seconds and preprocessed lines (the slowest first),
  - the preprocessed lines of all units by origin (ours, the standard
    library, boost, Ogre, Bullet, luabind, SDL, others),
  - the headers that bring the most lines in (top N), counted inclusively:
    a header's own lines and those of every header first included beneath
    it, summed over the units; once for our own headers and once for the
    third-party headers our code includes directly,
  - the totals.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

MARKER = re.compile(rb'^# (\d+) "([^"]*)"((?: \d)*)\s*$')

ORIGINS = [
    ("boost", re.compile(r"/boost/")),
    ("Ogre", re.compile(r"/OGRE/")),
    ("Bullet", re.compile(r"/include/bullet/")),
    ("luabind", re.compile(r"/luabind/")),
    ("LuaJIT", re.compile(r"/luajit")),
    ("SDL", re.compile(r"/SDL2/")),
    ("gtest/gmock", re.compile(r"/(gtest|gmock)/")),
    ("std", re.compile(r"^/usr/(include/c\+\+|lib/gcc)/|/usr/include/(x86_64-linux-gnu/)?(bits|sys|gnu|asm|linux)/|^/usr/include/[a-z_]+\.h$")),
]


def origin(path, root):
    if path.startswith(root) and "/build/" not in path[len(root):] and "/_deps/" not in path:
        return "ours"
    for name, pattern in ORIGINS:
        if pattern.search(path):
            return name
    return "other"


def load_commands(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    by_output = {}
    for e in entries:
        out = e.get("output")
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if out is None and "-o" in args:
            out = args[args.index("-o") + 1]
        by_output[os.path.normpath(os.path.join(e["directory"], out))] = (e["directory"], args, e["file"])
    return by_output


def preprocess(directory, args):
    """Runs the unit's command with -E; answers the output's bytes."""
    cmd = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in ("-c",) or a.startswith("-MF") or a in ("-MD", "-MMD"):
            if a == "-MF":
                skip = True
            continue
        if a == "-MT" or a == "-MQ":
            skip = True
            continue
        cmd.append(a)
    # Launchers (ccache, our timer) stand before the compiler.
    while cmd and not re.search(r"(g\+\+|c\+\+|clang\+\+|gcc|clang|cc)(-\d+)?$", os.path.basename(cmd[0])):
        cmd.pop(0)
    cmd += ["-E", "-o", "-"]
    return subprocess.run(cmd, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def analyse(text, root):
    """Answers (total lines, lines by origin, inclusive lines of each header
    entered, with its includer)."""
    own = collections.Counter()
    includer = {}
    stack = []
    total = 0
    current = None
    for line in text.split(b"\n"):
        if line.startswith(b"# "):
            m = MARKER.match(line)
            if m:
                name = os.path.normpath(m.group(2).decode(errors="replace"))
                flags = m.group(3).split()
                if b"1" in flags:
                    if name not in includer:
                        includer[name] = stack[-1] if stack else None
                    stack.append(name)
                elif b"2" in flags:
                    while stack and stack[-1] != name:
                        stack.pop()
                    if not stack:
                        stack.append(name)
                elif not stack:
                    stack.append(name)
                current = stack[-1]
                continue
        total += 1
        own[current] += 1
    # A header's inclusive lines: its own and those of every header first
    # included beneath it.
    inclusive = collections.Counter()
    for f, n in own.items():
        seen = set()
        while f is not None and f not in seen:
            seen.add(f)
            inclusive[f] += n
            f = includer.get(f)
    by_origin = collections.Counter()
    for f, n in own.items():
        if f is None:
            continue
        by_origin[origin(os.path.abspath(f) if not f.startswith("<") else f, root)] += n
    return total, by_origin, dict(inclusive), includer


def work(job):
    obj, directory, args, src, root = job
    return obj, src, analyse(preprocess(directory, args), root)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--top", type=int, default=20)
    ap.add_argument("--units", type=int, default=40, help="units listed, slowest first (0: all)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    opts = ap.parse_args()
    root = os.path.abspath(opts.root) + "/"
    opts.build_dir = os.path.abspath(opts.build_dir)

    cpu = {}
    with open(opts.log) as f:
        for line in f:
            parts = line.split(None, 1)
            if len(parts) == 2:
                obj = os.path.normpath(os.path.join(opts.build_dir, parts[1].strip()))
                cpu[obj] = cpu.get(obj, 0.0) + float(parts[0])
    commands = load_commands(opts.build_dir)

    units = [o for o in cpu if o in commands]
    results = {}

    jobs = [(o,) + commands[o] + (root,) for o in units]
    with concurrent.futures.ProcessPoolExecutor(max_workers=opts.jobs) as pool:
        for obj, src, res in pool.map(work, jobs):
            results[obj] = (src, res)

    total_cpu = sum(cpu.values())
    total_lines = 0
    origins = collections.Counter()
    ours = collections.Counter()
    ours_units = collections.Counter()
    entries = collections.Counter()
    entries_units = collections.Counter()
    rows = []
    for obj, (src, (lines, by_origin, inclusive, includer)) in results.items():
        total_lines += lines
        origins.update(by_origin)
        for f, n in inclusive.items():
            path = os.path.abspath(f) if not f.startswith("<") else f
            if path == os.path.abspath(src):
                continue
            if origin(path, root) == "ours":
                ours[os.path.relpath(path, root)] += n
                ours_units[os.path.relpath(path, root)] += 1
            else:
                parent = includer.get(f)
                if parent and origin(os.path.abspath(parent), root) == "ours":
                    entries[path] += n
                    entries_units[path] += 1
        rel = os.path.relpath(os.path.abspath(src), root)
        rows.append((cpu[obj], lines, rel))
    rows.sort(reverse=True)

    print("== units, slowest first (CPU s, preprocessed lines)")
    shown = rows if opts.units == 0 else rows[: opts.units]
    for t, lines, rel in shown:
        print(f"{t:8.2f} {lines:9d}  {rel}")
    over = [r for r in rows if r[0] > 10.0]
    print(f"   units over 10 CPU s: {len(over)}")
    print()
    print("== preprocessed lines by origin (all units)")
    for name, n in origins.most_common():
        print(f"{n:12d}  {100.0 * n / max(total_lines, 1):5.1f}%  {name}")
    print()
    print(f"== our headers that bring the most lines in (inclusive lines summed over units; units)")
    for f, n in ours.most_common(opts.top):
        print(f"{n:12d} {ours_units[f]:5d}  {f}")
    print()
    print(f"== third-party headers our code includes directly (inclusive lines summed over units; units)")
    for f, n in entries.most_common(opts.top):
        print(f"{n:12d} {entries_units[f]:5d}  {f}")
    print()
    unaccounted = sorted(set(cpu) - set(units))
    other_cpu = sum(cpu[o] for o in unaccounted)
    print("== totals")
    print(f"units: {len(units)} ({len(unaccounted)} more compiles outside the compile database: {other_cpu:.1f} CPU s)")
    print(f"CPU seconds: {total_cpu:.1f} (units: {total_cpu - other_cpu:.1f})")
    print(f"preprocessed lines: {total_lines}")
    if total_lines:
        print(f"CPU s per 1,000 preprocessed lines: {1000.0 * (total_cpu - other_cpu) / total_lines:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
