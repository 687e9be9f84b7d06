#!/usr/bin/env python3
"""Finds printable names whose 32-bit FNV-1a hash (the engine's IdString
hash of 7-bit text) is a given value.

FNV-1a is invertible byte by byte (the prime is odd), so the search meets in
the middle: hashes of every head of HEAD letters after the prefix, forward
from the offset basis, against every tail of TAIL letters, backward from the
target.

    tools/find_hash_name.py 0x33BC1F77 --prefix earth_ [--head 4 --tail 3 --count 5]
"""
import argparse
import itertools
import sys

OFFSET = 0x811C9DC5
PRIME = 0x01000193
INVERSE = pow(PRIME, -1, 1 << 32)
MASK = 0xFFFFFFFF
ALPHABET = "abcdefghijklmnopqrstuvwxyz_0123456789"


def fnv1a(text, start=OFFSET):
    value = start
    for byte in text.encode("ascii"):
        value = ((value ^ byte) * PRIME) & MASK
    return value


def unwind(value, tail):
    """The hash before `tail` was hashed, given the hash after it."""
    for byte in reversed(tail.encode("ascii")):
        value = ((value * INVERSE) & MASK) ^ byte
    return value


def search(target, prefix, head, tail, count, alphabet):
    start = fnv1a(prefix)
    heads = {}
    for letters in itertools.product(alphabet, repeat=head):
        text = "".join(letters)
        heads.setdefault(fnv1a(text, start), text)
    found = []
    for letters in itertools.product(alphabet, repeat=tail):
        text = "".join(letters)
        middle = unwind(target, text)
        if middle in heads:
            name = prefix + heads[middle] + text
            assert fnv1a(name) == target
            found.append(name)
            if len(found) >= count:
                break
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("hash", help="the 32-bit hash, decimal or 0x hex")
    parser.add_argument("--prefix", default="", help="text every name starts with")
    parser.add_argument("--head", type=int, default=4, help="letters searched forward")
    parser.add_argument("--tail", type=int, default=3, help="letters searched backward")
    parser.add_argument("--count", type=int, default=5, help="names to print at most")
    parser.add_argument("--alphabet", default=ALPHABET, help="letters the names are made of")
    args = parser.parse_args(argv)
    target = int(args.hash, 0) & MASK
    names = search(target, args.prefix, args.head, args.tail, args.count, args.alphabet)
    for name in names:
        print(name)
    return 0 if names else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
