#!/usr/bin/env python3
"""Turns a list of names, one a line, into C string literals for an array initialiser.

Usage: gen_name_table.py INPUT OUTPUT EXPECTED_COUNT

Every byte of a line is kept as it is (spaces included); the file must end with a
newline, and an empty line stands for the empty name. Bytes other than letters,
digits and a few plain punctuation marks are written as octal escapes, so quotes,
backslashes and the like survive exactly.
"""
import sys

PLAIN = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+*/<>=!&|%#~.,;:@ ")


def literal(name: bytes) -> str:
    out = []
    for b in name:
        out.append(chr(b) if b in PLAIN else "\\%03o" % b)
    return '"' + "".join(out) + '"'


def main() -> int:
    src, dst, expected = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = open(src, "rb").read()
    if not data.endswith(b"\n"):
        sys.stderr.write("%s: the last line must end with a newline\n" % src)
        return 1
    names = data[:-1].split(b"\n")
    for i, n in enumerate(names, 1):
        if b"\r" in n or b"\0" in n:
            sys.stderr.write("%s:%d: carriage return or NUL in a name\n" % (src, i))
            return 1
    if len(names) != expected:
        sys.stderr.write("%s: %d names, expected %d\n" % (src, len(names), expected))
        return 1
    text = "// Generated from %s; do not edit.\n" % src.replace("\\", "/").split("/")[-1]
    text += "".join(literal(n) + ",\n" for n in names)
    with open(dst, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
