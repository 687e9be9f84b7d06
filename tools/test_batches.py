#!/usr/bin/env python3
"""Writes tests/TestBatches.cmake: which test sources share a batch of their
program's unity build.

The test sources of one folder and label set make one program (see
tests/CMakeLists.txt), compiled in batches of up to --size sources. Test
sources keep their helpers in anonymous namespaces under short common names
(Fixture, Count, Fill, ...), which collide once two sources share a batch. So
this tool reads the names each source declares at namespace scope (types,
functions, variables, aliases, macros) and packs the sources of a program
into batches such that no two sources of a batch declare the same name
(an alias or using-declaration repeated word for word excepted). A batch's
cost is mostly the parse of the headers its sources reach, once per batch:
sources that reach the same headers (found by following the include lines
of our own headers) share a batch, so that each heavy header set is parsed
by as few batches as it can be.

A source not in the file compiles alone: run this again after adding tests
(a stale file is slower, never wrong). Sources that include Xlib always do.

    tools/test_batches.py [--size 32] [--check] [--tests DIR]
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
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
    declares and its kind: (name, text) for a type alias or a
    using-declaration, whose text may be repeated word for word in one
    scope, (name, None) for anything else; None when it declares no name."""
    stmt = without_template_header(stmt)
    if not stmt:
        return None
    if stmt[0] in TEST_MACROS:
        return None
    ids = [t for t in stmt if re.match(r"[A-Za-z_]\w*$", t)]
    if stmt[0] == "using":
        if len(stmt) > 1 and stmt[1] == "namespace":
            return None
        if "=" in stmt:
            return stmt[1], " ".join(stmt)
        # A using-declaration ("using Varn::Math::Vector3;") collides with an
        # alias of the same name elsewhere.
        return (ids[-1], " ".join(stmt)) if ids else None
    if stmt[0] == "typedef":
        return (ids[-1], " ".join(stmt)) if ids else None
    if stmt[0] in ("class", "struct", "union", "enum"):
        k = 1
        if k < len(stmt) and stmt[k] in ("class", "struct"):
            k += 1
        while k < len(stmt) and stmt[k] in ("alignas",):
            k += 1
        if k < len(stmt) and re.match(r"[A-Za-z_]\w*$", stmt[k]):
            # "struct X x;" declares a variable x of the type too; the type
            # name is the one that collides first.
            return stmt[k], None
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
            return (prev, None) if prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS else None
        elif depth == 0 and re.match(r"[A-Za-z_]\w*$", t):
            prev = t
        elif depth == 0 and t == "::":
            prev = None
    return (prev, None) if prev and prev not in KEYWORDS else None


def names_of(path, where=None):
    """Names a source declares at namespace scope (any namespace), each with
    what may share a batch with it: the same alias or using-declaration,
    word for word in the same namespace, may stand in two sources of a batch
    (C++ allows such a declaration twice); any other name only once. Answers
    {name: text or None}; where, when given, gains the namespaces each name
    is declared in ("" for a macro and the global namespace)."""
    with open(path, errors="replace") as f:
        text, macros = strip(f.read())
    toks = list(tokens(text))
    names = {name: None for name in macros}
    if where is not None:
        for name in macros:
            where.setdefault(name, set()).add("")
    scopes = []

    def add(declared):
        # "__body__" stands for the declarators after a type's body: no name.
        if declared is None or declared[0] == "__body__":
            return
        name, decl = declared
        if where is not None:
            where.setdefault(name, set()).add("::".join(scopes))
        if decl is not None:
            decl = "::".join(scopes) + " " + decl
        if name in names and names[name] != decl:
            decl = None
        names[name] = decl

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
                scopes.append("".join(toks[i + 1:j]) or "(anonymous)")
                i = j + 1
                continue
            if j < len(toks) and toks[j] == "=":
                add((toks[i + 1], None))
                while j < len(toks) and toks[j] != ";":
                    j += 1
                i = j + 1
                continue
        if t == "}" and not stmt:
            if scopes:
                scopes.pop()
            i += 1
            continue
        if t in (";", "{"):
            add(declared_name(stmt))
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
    return names


def clash(a, b):
    """Whether two sources' names (names_of) may not share a batch."""
    if len(a) > len(b):
        a, b = b, a
    for name, decl in a.items():
        if name in b and (decl is None or b[name] != decl):
            return True
    return False


def program_of(path, tests):
    rel = os.path.relpath(path, tests)
    with open(path, errors="replace") as f:
        first = f.readline()
    m = re.match(r"^// labels: (.*)$", first.rstrip("\n"))
    labels = m.group(1).split() if m else ["unit"]
    return "_".join([rel.split("/")[0]] + labels)


# Where the sources' quoted includes are found besides the tests' folder
# (the test programs' include folders), and an include line.
INCLUDE_DIRS = [ROOT] + [os.path.join(ROOT, "brenmoor", layer) for layer in ("kal", "cms", "okal", "engine")]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def reached(path, seen, folders):
    """The headers a file reaches: our headers by path, followed into; the
    others (the standard library's, gtest's, Ogre's, ...) by their include
    name. seen caches the answer of each header."""
    if path in seen:
        return seen[path]
    seen[path] = set()
    found = set()
    with open(path, errors="replace") as f:
        text = f.read()
    for kind, name in INCLUDE.findall(text):
        target = None
        if kind == '"':
            for folder in [os.path.dirname(path)] + folders:
                candidate = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    target = candidate
                    break
        if target:
            found.add(target)
            found |= reached(target, seen, folders)
        else:
            found.add("<" + name + ">")
    seen[path] = found
    return found


USING_NAMESPACE = re.compile(r"\busing\s+namespace\s+((?:::)?\w+(?:\s*::\s*\w+)*)\s*;")


def names_with_helpers(path, reach, tests, cache):
    """The names of a source (names_of) and those it calls unqualified from
    the tests' own helper headers it reaches: the names those declare in the
    global or an anonymous namespace or in a namespace the source opens with
    a using-directive. Such a name meets the same helper's name in another
    source of the batch without harm (one header, read once), but another
    source's own declaration of it hides the helper's (an anonymous `Button`
    taking the place of a helper's `Button`)."""
    names = names_of(path)
    with open(path, errors="replace") as f:
        opened = {"", "(anonymous)"} | {re.sub(r"\s+", "", n).lstrip(":") for n in USING_NAMESPACE.findall(strip(f.read())[0])}
    for header in sorted(reach):
        if header.startswith("<") or not header.startswith(tests + os.sep):
            continue
        if header not in cache:
            where = {}
            names_of(header, where)
            cache[header] = where
        for name, scopes in cache[header].items():
            if any(scope.split("::")[-1] in opened or scope in opened for scope in scopes):
                names.setdefault(name, "helper " + header)
    return names


def pack(paths, size, seen, folders):
    """Packs the sources of one program into batches of up to size sources
    that declare no name twice, so that the sources of a batch reach mostly
    the same headers: a batch parses the union of its sources' headers once,
    so a source joins the batch where it adds the fewest headers, and one
    that shares less than half of its headers with any batch opens a batch of
    its own while the program has fewer than the fewest batches its sources
    fit in. The sources that reach the most headers are placed first; the
    answer does not depend on the order of paths."""
    reach = {path: reached(path, seen, folders) for path in paths}
    order = sorted(paths, key=lambda path: (-len(reach[path]), path))
    fewest = -(-len(paths) // size)
    helpers = {}
    packed = []  # [names, paths, headers]
    for path in order:
        names = names_with_helpers(path, reach[path], folders[0], helpers)
        best = None
        for batch in packed:
            if len(batch[1]) < size and not clash(batch[0], names):
                added = len(reach[path] - batch[2])
                if best is None or added < best[0]:
                    best = (added, batch)
        if best is None or (2 * best[0] > len(reach[path]) and len(packed) < fewest):
            packed.append([dict(names), [path], set(reach[path])])
        else:
            batch = best[1]
            batch[0].update(names)
            batch[1].append(path)
            batch[2] |= reach[path]
    # Numbered by their first source in path order; sources in path order.
    return sorted(sorted(batch[1]) for batch in packed)


def batches(size, tests):
    sources = []
    for dirpath, dirnames, filenames in os.walk(tests):
        dirnames[:] = sorted(d for d in dirnames if d not in ("fuzz", "data"))
        for name in sorted(filenames):
            if name.endswith("Test.cpp") and name[:-4] not in ALONE:
                sources.append(os.path.join(dirpath, name))
    sources.sort()
    programs = {}
    for path in sources:
        with open(path, errors="replace") as f:
            # Xlib's macros (None, Font, ...) break the engine's headers
            # included after them: such a source compiles alone.
            if re.search(r"^\s*#\s*include\s*<X11/", f.read(), re.M):
                continue
        programs.setdefault(program_of(path, tests), []).append(path)
    result = []
    seen = {}
    folders = [tests] + INCLUDE_DIRS
    for program, paths in sorted(programs.items()):
        for k, members in enumerate(pack(paths, size, seen, folders)):
            for path in members:
                result.append((os.path.relpath(path, tests), f"{program}_{k}"))
    return sorted(result)


def render(size, tests):
    lines = [
        "# Generated by tools/test_batches.py: the unity batch of each test source.",
        "# Sources of one batch declare no name twice at namespace scope. A source",
        "# missing here compiles alone.",
        f"# Batch size: {size}.",
    ]
    for rel, batch in batches(size, tests):
        lines.append(f"set(VARN_TEST_BATCH_{rel} {batch})")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", type=int, default=32)
    ap.add_argument("--check", action="store_true", help="fail when the file is not up to date")
    ap.add_argument("--tests", default=TESTS, help="the tests' folder (its TestBatches.cmake is written)")
    opts = ap.parse_args()
    tests = os.path.abspath(opts.tests)
    output = os.path.join(tests, "TestBatches.cmake")
    text = render(opts.size, tests)
    if opts.check:
        with open(output) as f:
            if f.read() != text:
                print(f"{output} is out of date: run tools/test_batches.py", file=sys.stderr)
                return 1
        return 0
    with open(output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
