#!/usr/bin/env python3
"""Copies a header and every project header it includes, at any depth, into a
folder, keeping their paths below the source root.

Usage: lay_out_headers.py ROOT HEADER DEST [DEPFILE]
HEADER is copied to DEST itself; a header it includes as "dir/x.h" is found
below ROOT (or beside the including header) and copied to DEST/dir/x.h.
DEPFILE, when given, names every copied header for the build tool.
"""
import os
import re
import shutil
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    root, header, dest = argv[1], argv[2], argv[3]
    todo = [(header, os.path.basename(header))]
    done = {}
    while todo:
        source, target = todo.pop()
        if target in done:
            continue
        done[target] = source
        for name in INCLUDE.findall(open(source, encoding="utf-8").read()):
            for base in (root, os.path.dirname(source)):
                candidate = os.path.join(base, name)
                if os.path.isfile(candidate):
                    todo.append((candidate, os.path.relpath(candidate, root) if base == root else
                                 os.path.join(os.path.dirname(target), name)))
                    break
            else:
                sys.stderr.write("%s: included header %s not found\n" % (source, name))
                return 1
    for target, source in done.items():
        path = os.path.join(dest, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path) or open(path, "rb").read() != open(source, "rb").read():
            shutil.copyfile(source, path)
    if len(argv) == 5:
        with open(argv[4], "w") as f:
            f.write("%s: %s\n" % (os.path.join(dest, os.path.basename(header)).replace(" ", "\\ "),
                                  " ".join(os.path.abspath(s).replace(" ", "\\ ") for s in sorted(done.values()))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
