#!/usr/bin/env python3
"""Checks the symbol table of the built application.

Usage: symbols_check.py weak QOR SOURCE_ROOT
         fails when the application leaves a weak reference undefined whose
         name the project's own sources declare (a weak reference pulls
         nothing out of a static library, so such a call silently does nothing)
       symbols_check.py defined QOR NAMES_FILE
         fails when a name of the file (one a line, '#' comments) is not
         defined in the application
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE_DIRS = ("app", "core", "timing", "internals", "patcher", "parameter", "projects", "toolwindows", "ui",
               "docs", "graphics", "system", "itmlib", "qorremote")


def nm(qor):
    tool = shutil.which("nm")
    if not tool:
        print("nm is missing (binutils)")
        sys.exit(1)
    out = subprocess.run([tool, qor], capture_output=True, text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2:
            table.append((None, parts[0], parts[1]))
        elif len(parts) >= 3:
            table.append((parts[0], parts[1], parts[2]))
    return table


def project_words(root):
    words = set()
    for d in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, d)):
            for f in files:
                if f.endswith((".cpp", ".h", ".c")):
                    with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
                        words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", src.read()))
    return words


def check_weak(qor, root):
    words = project_words(root)
    unresolved = sorted(name for addr, kind, name in nm(qor)
                        if addr is None and kind in ("w", "v") and "@" not in name and name in words)
    for name in unresolved:
        print("undefined weak reference: %s" % name)
    return 1 if unresolved else 0


def check_defined(qor, names_file):
    defined = {name for addr, kind, name in nm(qor) if addr is not None and kind not in ("U", "w", "v")}
    with open(names_file) as f:
        wanted = [l.split("#")[0].strip() for l in f]
    missing = [n for n in wanted if n and n not in defined]
    for name in missing:
        print("not defined in the application: %s" % name)
    return 1 if missing else 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("weak", "defined"):
        print(__doc__)
        return 2
    if sys.argv[1] == "weak":
        return check_weak(sys.argv[2], sys.argv[3])
    return check_defined(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    sys.exit(main())
