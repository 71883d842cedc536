#!/usr/bin/env python3
"""Runs a document whose thispatcher gets a chain of "script" messages from
if boxes and checks, line for line, what the document prints between its
"doc: begin" and "doc: end" lines.

Usage: script_document_check.py QOR DOCUMENT
"""
import sys

from app_check import run

EXPECTED = [
    "made: bang",  # connected once though "connect" came twice
    "script connect: can't make connection (a 9 -> b 0)",
    "script disconnect: connection not found",
    "n: hello",  # the newdefault box answers under its name
    "script connect: can't make connection (n 0 -> b 0)",  # n was deleted
    "replaced: bang",  # the new box under the old name, its cord kept
    "scripted error text",
    # nothing from c after its deletion, nor from the box that deleted itself
]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    code, out = run(sys.argv[1], [sys.argv[2]])
    lines = out.splitlines()
    if code != 0 or "doc: begin" not in lines or "doc: end" not in lines:
        print(out)
        print("exit status %d; no begin and end lines" % code)
        return 1
    inside = lines[lines.index("doc: begin") + 1:lines.index("doc: end")]
    # The application's own lines from other threads may come in between.
    got = [l for l in inside if not l.startswith("Qor: ")]
    if got != EXPECTED:
        print("printed between begin and end:")
        for i in range(max(len(got), len(EXPECTED))):
            g = got[i] if i < len(got) else "<missing>"
            w = EXPECTED[i] if i < len(EXPECTED) else "<missing>"
            print(("   " if g == w else "!! ") + "%-55s %s" % (w, g))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
