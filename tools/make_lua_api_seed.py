#!/usr/bin/env python3
"""Writes a seed of the fuzz_lua_api fuzzer from mission scripts.

The fuzzer (tests/fuzz/LuaApiFuzz.cpp) reads its input in groups of bytes: a
service, one of its methods, the form of the call, the number of arguments
and one byte per argument naming one of its argument shapes. This tool reads
the services, their methods and the shapes from the fuzzer's source, finds
every call "Service:Method(...)" of a known service in the scripts, in their
order, and writes one group per call: the form that keeps the result (so a
number it answers is the "live" id of the calls after it), and for each
argument the shape nearest to what the script passes (its number, its text
when the fuzzer has that text, a flag, nil, a table, a number that is not
finite, else the "live" id).

    tools/make_lua_api_seed.py -o tests/fuzz/corpus/lua_api/range_services.bin \\
        data/data/scripts/game/sample_range/range_start.lua
"""
import argparse
import re
import sys

FUZZER = "tests/fuzz/LuaApiFuzz.cpp"
# The form of Source() in the fuzzer that keeps the call's result.
KEEP_RESULT_FORM = 3
MAX_ARGUMENTS = 10


def read_fuzzer(path):
    text = open(path, encoding="utf-8").read()
    services_text = text[text.index("const Service SERVICES[] = {"):text.index("const char* const ARGUMENTS[]")]
    services = []
    # {"Name", {"Method", ...}} with the methods over one line or many.
    for match in re.finditer(r'\{"(\w+)",\s*\{([^}]*)\}\}', services_text):
        services.append((match.group(1), re.findall(r'"(\w+)"', match.group(2))))
    arguments_text = text[text.index("const char* const ARGUMENTS[] = {"):]
    arguments_text = arguments_text[:arguments_text.index("\n};")]
    arguments = [eval_cpp_string(m) for m in re.findall(r'^\s*("(?:[^"\\]|\\.)*"),\s*$', arguments_text, re.M)]
    return services, arguments


def eval_cpp_string(literal):
    return bytes(literal[1:-1], "utf-8").decode("unicode_escape")


def split_arguments(text):
    """The top-level arguments of a call's text (inside its parentheses)."""
    parts, depth, current, quote = [], 0, "", None
    for ch in text:
        if quote:
            current += ch
            if ch == quote:
                quote = None
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def call_arguments(source, start):
    """The text between the parenthesis at start and its match."""
    depth, quote = 0, None
    for at in range(start, len(source)):
        ch = source[at]
        if quote:
            if ch == quote:
                quote = None
            continue
        if ch in "\"'":
            quote = ch
        elif ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                return source[start + 1:at]
    return source[start + 1:]


def shape_of(argument, arguments):
    def index(text):
        return arguments.index(text) if text in arguments else None

    if re.fullmatch(r"-?\d+(\.\d+)?", argument):
        found = index(argument)
        if found is None:
            value = float(argument)
            found = index("0.5") if 0 < value < 1 else index("7") if value > 1 else index("1")
        return found
    if re.fullmatch(r'"[^"]*"', argument):
        quoted = "'" + argument[1:-1] + "'"
        found = index(quoted)
        return found if found is not None else index("'x'")
    if argument in ("true", "false", "nil", "{}", "INVALID_ID") or argument in arguments:
        return index(argument)
    if argument.replace(" ", "") == "0/0":
        return index("0/0")
    if argument.startswith("{"):
        return index("{x = 1, y = 2, z = 3}")
    return index("live")


def seed(paths, services, arguments):
    names = {name: (number, methods) for number, (name, methods) in enumerate(services)}
    out = bytearray()
    for path in paths:
        source = open(path, encoding="utf-8").read()
        # Comments name calls too; only code counts.
        source = re.sub(r"--[^\n]*", "", source)
        for match in re.finditer(r"\b(\w+):(\w+)\(", source):
            service, method = match.group(1), match.group(2)
            if service not in names or method not in names[service][1]:
                continue
            number, methods = names[service]
            given = split_arguments(call_arguments(source, match.end() - 1))[:MAX_ARGUMENTS]
            out += bytes([number, methods.index(method), KEEP_RESULT_FORM, len(given)])
            out += bytes(shape_of(argument, arguments) for argument in given)
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--fuzzer", default=FUZZER)
    parser.add_argument("scripts", nargs="+")
    args = parser.parse_args()
    services, arguments = read_fuzzer(args.fuzzer)
    if not services or not arguments:
        print("No services or argument shapes found in %s" % args.fuzzer, file=sys.stderr)
        return 1
    data = seed(args.scripts, services, arguments)
    open(args.output, "wb").write(data)
    print("%s: %d bytes" % (args.output, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
