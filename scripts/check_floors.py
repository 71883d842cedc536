#!/usr/bin/env python3
"""Checks the include graph of the top-level folders against their floors.

Usage: check_floors.py REPO_ROOT

Every top-level folder of FLOORS has a README.md with a line "May include:"
naming, in backticks, the folders its files may include; each of them must
stand on its own floor or a lower one. Folders that a file still includes from a higher
floor are named on a line "Reaches up to:" with the reason in parentheses;
the kernel's floor has none, and the whole tree at most MAX_UPWARD. Prints
every difference (an include from a folder the README does not name, a "May
include" folder on a higher floor, a "Reaches up" folder not higher or
without its reason, too many of them) and exits 1 when there is one.
"""
import os
import re
import sys

# Bottom up; folders on one line share a floor. data/ holds tables any floor reads.
FLOORS = [
    ("core", "timing", "data"),
    ("qorremote", "graphics", "pluginhost", "extensions", "settings"),
    ("patcher",),
    ("internals",),
    ("itmlib",),
    ("ui",),
    ("patcherview",),
    ("toolwindows",),
    ("parameter", "projects", "docs"),
    ("system",),
    ("mididrivers", "externals", "app"),
]
MAX_UPWARD = 3
RANK = {folder: rank for rank, floor in enumerate(FLOORS) for folder in floor}
SOURCE_EXT = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)


def included(root, folder):
    found = {}
    for dp, _, files in os.walk(os.path.join(root, folder)):
        for f in sorted(files):
            if not f.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dp, f)
            with open(path, encoding="utf-8", errors="replace") as src:
                for target in INCLUDE.findall(src.read()):
                    if target != folder and target in RANK:
                        found.setdefault(target, []).append(os.path.relpath(path, root))
    return found


def readme_lists(root, folder):
    path = os.path.join(root, folder, "README.md")
    if not os.path.exists(path):
        return None, None
    text = open(path, encoding="utf-8").read()
    lists = []
    for label in ("May include:", "Reaches up to:"):
        m = re.search(re.escape(label) + r"(.*?)(?:\n\n|\Z)", text, re.S)
        lists.append(set(re.findall(r"`([a-z_]+)/`", m.group(1))) if m else set())
    if "May include:" not in text:
        return None, None
    return lists


def reason_given(root, folder):
    """The "Reaches up to:" line names its folders, then its reason in parentheses."""
    text = open(os.path.join(root, folder, "README.md"), encoding="utf-8").read()
    return re.search(r"Reaches up to:[^(\n]*\(\s*\S", text) is not None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    bad, upward = 0, 0
    for folder in sorted(RANK):
        if folder == "data" or not os.path.isdir(os.path.join(root, folder)):
            continue
        may, reaches = readme_lists(root, folder)
        if may is None:
            print("%s/README.md is missing or has no \"May include:\" line" % folder)
            bad += 1
            continue
        for target in sorted(may):
            if target in RANK and RANK[target] > RANK[folder]:
                print("%s: README.md allows %s/, which is on a higher floor" % (folder, target))
                bad += 1
        for target in sorted(reaches):
            if RANK.get(target, -1) <= RANK[folder]:
                print("%s: README.md says it reaches up to %s/, which is not higher" % (folder, target))
                bad += 1
        if reaches and RANK[folder] == 0:
            print("%s: the kernel's floor reaches nothing above it" % folder)
            bad += 1
        if reaches and not reason_given(root, folder):
            print("%s: README.md names no reason for reaching up" % folder)
            bad += 1
        upward += len(reaches)
        for target, files in sorted(included(root, folder).items()):
            if target not in may and target not in reaches:
                print("%s: includes %s/ (from %s) but README.md does not name it"
                      % (folder, target, ", ".join(files[:3]) + (" ..." if len(files) > 3 else "")))
                bad += 1
    if upward > MAX_UPWARD:
        print("%d upward arrows; at most %d may stay, each named with its reason" % (upward, MAX_UPWARD))
        bad += 1
    if bad:
        print("%d difference(s) between the include graph and the floors" % bad)
        return 1
    print("the include graph keeps to the floors; %d upward arrow(s), each named with its reason" % upward)
    return 0


if __name__ == "__main__":
    sys.exit(main())
