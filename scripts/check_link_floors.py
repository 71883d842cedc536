#!/usr/bin/env python3
"""Checks the calls between the top-level folders' libraries against their floors.

Usage: check_link_floors.py REPO_ROOT FOLDER=LIBRARY...

Each FOLDER=LIBRARY names a top-level folder (as in check_floors.py) and one
of its static libraries. A symbol that a library leaves undefined must be
defined in its own folder, in a folder its README.md names under "May
include:", or outside the project (the toolkit, the system); a symbol that
only libraries of other folders define is an upward call (when one of them
stands higher) or a call the README does not name. Prints each with the
object file that makes it and exits 1 when there is one.
"""
import os
import subprocess
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_floors import RANK, readme_lists  # noqa: E402

DEFINED = set("ABCDGRSTVWiu")


def symbols(library):
    """The defined symbols and the undefined ones with the member that needs them."""
    out = subprocess.run(["nm", "-A", "-P", library], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), {}
    for line in out.splitlines():
        # "lib.a[member.o]: symbol type [value size]"
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        member = where[where.find("[") + 1:-1] if "[" in where else where
        if kind in DEFINED:
            defined.add(name)
        elif kind == "U":
            undefined.setdefault(name, member)
    return defined, undefined


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines() if out else names


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root = sys.argv[1]
    libraries = defaultdict(list)
    for arg in sys.argv[2:]:
        folder, _, library = arg.partition("=")
        if folder not in RANK:
            sys.exit("%s is not a folder on the floors" % folder)
        libraries[folder].append(library)

    defined, undefined = defaultdict(set), defaultdict(dict)
    for folder, libs in libraries.items():
        for library in libs:
            d, u = symbols(library)
            defined[folder] |= d
            for name, member in u.items():
                undefined[folder].setdefault(name, member)
    definers = defaultdict(set)
    for folder, names in defined.items():
        for name in names:
            definers[name].add(folder)

    bad = []
    for folder in sorted(libraries):
        may, _ = readme_lists(root, folder)
        allowed = (may or set()) | {folder}
        for name, member in sorted(undefined[folder].items()):
            found = definers.get(name)
            if not found or found & allowed:
                continue
            higher = sorted(f for f in found if RANK[f] > RANK[folder])
            target = higher[0] if higher else sorted(found)[0]
            why = "calls up to" if higher else "calls, unnamed in its README,"
            bad.append((folder, why, target, member, name))
    if bad:
        for (folder, why, target, member, _), shown in zip(bad, demangle([b[4] for b in bad])):
            print("%s %s %s/: %s (from %s)" % (folder, why, target, shown, member))
        print("%d call(s) between libraries that leave the floors" % len(bad))
        return 1
    print("every library calls only its own folder and the floors its README names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
