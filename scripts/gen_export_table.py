#!/usr/bin/env python3
"""Turns a list of C function names, one a line, into a table of their
addresses, so that the linker keeps every one of them in the application
(which exports its symbols for bundles).

Usage: gen_export_table.py INPUT OUTPUT
"""
import re
import sys

NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def main() -> int:
    src, dst = sys.argv[1], sys.argv[2]
    names = [n for n in open(src).read().split("\n") if n]
    for i, n in enumerate(names, 1):
        if not NAME.match(n):
            sys.stderr.write("%s:%d: not a function name: %r\n" % (src, i, n))
            return 1
    if len(set(names)) != len(names):
        sys.stderr.write("%s: a name occurs twice\n" % src)
        return 1
    out = ["// Generated from %s; do not edit." % src.replace("\\", "/").split("/")[-1], 'extern "C" {']
    out += ["void %s(void);" % n for n in names]
    out.append("__attribute__((used)) void *const qor_graphics_exports[] = {")
    out += ["    (void *)&%s," % n for n in names]
    out += ["};", "}", ""]
    with open(dst, "w") as f:
        f.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
