#!/usr/bin/env python3
"""Writes tests/TestBatches.cmake: which test sources share a batch of their
program's unity build.

The test sources of one folder and label set make one program (see
tests/CMakeLists.txt), compiled in batches of up to --size sources. Test
sources keep their helpers in anonymous namespaces under short common names
(Fixture, Count, Fill, ...), which collide once two sources share a batch. So
this tool reads the names each source declares at namespace scope (types,
functions, variables, aliases, macros) and packs the sources of a program
into batches, in path order, first fit, such that no two sources of a batch
declare the same name.

A source not in the file compiles alone: run this again after adding tests
(a stale file is slower, never wrong). Sources that include Xlib always do.

    tools/test_batches.py [--size 8] [--check]
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
OUTPUT = os.path.join(TESTS, "TestBatches.cmake")
# Sources that keep a program of their own (tests/CMakeLists.txt,
# VARN_TESTS_ALONE).
ALONE = {"CrashReportTest"}

TOKEN = re.compile(
    r"""(?P<ws>\s+)|(?P<id>[A-Za-z_]\w*)|(?P<num>\d[\w.']*)|(?P<op>::|->|[{}()\[\]<>;=,:*&~!%^|+\-/.?#])""")
# gtest's macros define classes and registrations of their own names.
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "INSTANTIATE_TEST_SUITE_P",
               "INSTANTIATE_TEST_CASE_P", "TYPED_TEST_SUITE", "TYPED_TEST_SUITE_P", "REGISTER_TYPED_TEST_SUITE_P",
               "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST"}
KEYWORDS = {"const", "constexpr", "static", "inline", "extern", "volatile", "unsigned", "signed", "struct", "class",
            "enum", "union", "typename", "template", "operator", "thread_local", "mutable", "virtual", "explicit",
            "friend", "noexcept", "override", "final", "auto", "decltype", "sizeof", "alignas"}


def strip(text):
    """Source without comments, string and character literals; macro names
    defined by #define are answered separately."""
    macros = set(re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", text, re.M))
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            # Preprocessor lines, with their continuations.
            while i < n and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
        else:
            out.append(c)
            i += 1
    return "".join(out), macros


def tokens(text):
    for m in TOKEN.finditer(text):
        if m.lastgroup != "ws":
            yield m.group(m.lastgroup)


def skip_balanced(toks, i, opening, closing):
    depth = 0
    while i < len(toks):
        if toks[i] == opening:
            depth += 1
        elif toks[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def without_template_header(stmt):
    while stmt and stmt[0] == "template":
        if len(stmt) > 1 and stmt[1] == "<":
            k = 1
            depth = 0
            while k < len(stmt):
                if stmt[k] == "<":
                    depth += 1
                elif stmt[k] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            stmt = stmt[k + 1:]
        else:
            stmt = stmt[1:]
    return stmt


def declared_name(stmt):
    """The name a namespace-scope statement (tokens up to its ';' or body)
    declares, or None."""
    stmt = without_template_header(stmt)
    if not stmt:
        return None
    if stmt[0] in TEST_MACROS:
        return None
    if stmt[0] == "using":
        if len(stmt) > 1 and stmt[1] == "namespace":
            return None
        if "=" in stmt:
            return stmt[1]
        # A using-declaration ("using Varn::Math::Vector3;") collides with an
        # alias of the same name elsewhere.
        ids = [t for t in stmt if re.match(r"[A-Za-z_]\w*$", t)]
        return ids[-1] if ids else None
    if stmt[0] == "typedef":
        ids = [t for t in stmt if re.match(r"[A-Za-z_]\w*$", t)]
        return ids[-1] if ids else None
    if stmt[0] in ("class", "struct", "union", "enum"):
        k = 1
        if k < len(stmt) and stmt[k] in ("class", "struct"):
            k += 1
        while k < len(stmt) and stmt[k] in ("alignas",):
            k += 1
        if k < len(stmt) and re.match(r"[A-Za-z_]\w*$", stmt[k]):
            # "struct X x;" declares a variable x of the type too; the type
            # name is the one that collides first.
            return stmt[k]
        return None
    # Functions and variables: the identifier before the first '(' , '=',
    # '[' or '{' at the top level, skipping template arguments.
    depth = 0
    prev = None
    for t in stmt:
        if t == "<":
            depth += 1
        elif t == ">" and depth:
            depth -= 1
        elif depth == 0 and t in ("(", "=", "[", "{", ";", ":"):
            if prev == "operator":
                return None
            return prev if prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS else None
        elif depth == 0 and re.match(r"[A-Za-z_]\w*$", t):
            prev = t
        elif depth == 0 and t == "::":
            prev = None
    return prev if prev not in KEYWORDS else None


def names_of(path):
    """Names a source declares at namespace scope (any namespace)."""
    with open(path, errors="replace") as f:
        text, macros = strip(f.read())
    toks = list(tokens(text))
    names = set(macros)
    i = 0
    stmt = []
    # Namespace bodies are walked into; every other body is skipped.
    while i < len(toks):
        t = toks[i]
        if t == "namespace" and not stmt:
            j = i + 1
            while j < len(toks) and toks[j] not in ("{", ";", "="):
                j += 1
            if j < len(toks) and toks[j] == "{":
                i = j + 1
                continue
            if j < len(toks) and toks[j] == "=":
                names.add(toks[i + 1])
                while j < len(toks) and toks[j] != ";":
                    j += 1
                i = j + 1
                continue
        if t == "}" and not stmt:
            i += 1
            continue
        if t in (";", "{"):
            names.add(declared_name(stmt))
        if t == ";":
            stmt = []
            i += 1
            continue
        if t == "{":
            i = skip_balanced(toks, i, "{", "}")
            # A type's body may be followed by declarators; a function's or an
            # initialiser's is not (a following ';' ends an empty statement).
            head = without_template_header(stmt)
            if head and head[0] in ("class", "struct", "union", "enum"):
                stmt = ["struct", "__body__"]
            else:
                stmt = []
            continue
        if t == "(":
            j = skip_balanced(toks, i, "(", ")")
            stmt.extend(toks[i:j])
            i = j
            continue
        stmt.append(t)
        i += 1
    names.discard("__body__")
    names.discard(None)
    return names


def program_of(path):
    rel = os.path.relpath(path, TESTS)
    with open(path, errors="replace") as f:
        first = f.readline()
    m = re.match(r"^// labels: (.*)$", first.rstrip("\n"))
    labels = m.group(1).split() if m else ["unit"]
    return "_".join([rel.split("/")[0]] + labels)


def batches(size):
    sources = []
    for dirpath, dirnames, filenames in os.walk(TESTS):
        dirnames[:] = sorted(d for d in dirnames if d not in ("fuzz", "data"))
        for name in sorted(filenames):
            if name.endswith("Test.cpp") and name[:-4] not in ALONE:
                sources.append(os.path.join(dirpath, name))
    sources.sort()
    programs = {}
    for path in sources:
        programs.setdefault(program_of(path), []).append(path)
    result = []
    for program, paths in sorted(programs.items()):
        packed = []  # [names, paths]
        for path in paths:
            with open(path, errors="replace") as f:
                # Xlib's macros (None, Font, ...) break the engine's headers
                # included after them: such a source compiles alone.
                if re.search(r"^\s*#\s*include\s*<X11/", f.read(), re.M):
                    continue
            names = names_of(path)
            for batch in packed:
                if len(batch[1]) < size and not (batch[0] & names):
                    batch[0] |= names
                    batch[1].append(path)
                    break
            else:
                packed.append([set(names), [path]])
        for k, (_, members) in enumerate(packed):
            for path in members:
                result.append((os.path.relpath(path, TESTS), f"{program}_{k}"))
    return result


def render(size):
    lines = [
        "# Generated by tools/test_batches.py: the unity batch of each test source.",
        "# Sources of one batch declare no name twice at namespace scope. A source",
        "# missing here compiles alone.",
        f"# Batch size: {size}.",
    ]
    for rel, batch in batches(size):
        lines.append(f"set(VARN_TEST_BATCH_{rel} {batch})")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", type=int, default=8)
    ap.add_argument("--check", action="store_true", help="fail when the file is not up to date")
    opts = ap.parse_args()
    text = render(opts.size)
    if opts.check:
        with open(OUTPUT) as f:
            if f.read() != text:
                print(f"{OUTPUT} is out of date: run tools/test_batches.py", file=sys.stderr)
                return 1
        return 0
    with open(OUTPUT, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
