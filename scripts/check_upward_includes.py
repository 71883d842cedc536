#!/usr/bin/env python3
"""Checks the kernel's upward includes against the folders' README.md lists.

Usage: check_upward_includes.py REPO_ROOT

core/objects builds on nothing, core/runtime on core/objects, core/files on
both. A file of a lower folder may include a header of a higher one only when
the lower folder's README.md lists it under "## Upward includes". Prints every
difference (an include not listed, a listed header nothing includes) and exits
1 when there is one.
"""
import os
import re
import sys

FOLDERS = ("objects", "runtime", "files")
SOURCE_EXT = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](core/(\w+)/[^">]+)[">]', re.M)


def actual(root, folder):
    rank = FOLDERS.index(folder)
    found = {}
    for dp, _, files in os.walk(os.path.join(root, "core", folder)):
        for f in sorted(files):
            if not f.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dp, f)
            with open(path, encoding="utf-8", errors="replace") as src:
                for header, target in INCLUDE.findall(src.read()):
                    if target in FOLDERS and FOLDERS.index(target) > rank:
                        found.setdefault(header, []).append(os.path.relpath(path, root))
    return found


def listed(root, folder):
    path = os.path.join(root, "core", folder, "README.md")
    if not os.path.exists(path):
        return None
    names, inside = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("#"):
            inside = line.strip().lower() == "## upward includes"
            continue
        if inside:
            names.update(re.findall(r"`(core/\w+/[^`]+)`", line))
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    bad = 0
    for folder in FOLDERS[:-1]:
        have = actual(root, folder)
        want = listed(root, folder)
        if want is None:
            print("core/%s/README.md is missing" % folder)
            bad += 1
            continue
        for header in sorted(set(have) - want):
            print("core/%s: includes %s (from %s) but README.md does not list it"
                  % (folder, header, ", ".join(have[header][:3]) + (" ..." if len(have[header]) > 3 else "")))
            bad += 1
        for header in sorted(want - set(have)):
            print("core/%s: README.md lists %s but nothing there includes it" % (folder, header))
            bad += 1
    if bad:
        print("%d difference(s) between the upward includes and the README lists" % bad)
        return 1
    print("upward includes match the README lists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
