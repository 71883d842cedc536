#!/usr/bin/env python3
"""Checks the symbol table of the built application.

Usage: symbols_check.py weak QOR SOURCE_ROOT
         fails when the application leaves a weak reference undefined whose
         name the project's own sources declare (a weak reference pulls
         nothing out of a static library, so such a call silently does nothing)
       symbols_check.py defined QOR NAMES_FILE
         fails when a name of the file (one a line, '#' comments) is not
         defined in the application
       symbols_check.py exports QOR FRAMEWORK EXPORT_TABLE
         fails when the application exports a function of its own other than
         machoglue_init, or a dynamic symbol of an exported name, or when the
         framework does not export each exported name, its setter and abi_set
         under its one version node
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


def dynamic_symbols(binary):
    """(name, version) of each defined dynamic symbol."""
    out = subprocess.run(["nm", "-D", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        name = line.split()[-1]
        base, _, version = name.replace("@@", "@").partition("@")
        table.append((base, version))
    return table


def check_exports(qor, framework, table_file):
    if not shutil.which("nm"):
        print("nm is missing (binutils)")
        return 1
    names = [l.split()[0] for l in open(table_file) if l.strip() and not l.startswith(("#", "family "))]
    failures = []
    app = dynamic_symbols(qor)
    # Symbols that the C run-time start files and the linker put there.
    own = sorted(n for n, _ in app if not n.startswith("_") and n not in ("edata", "end"))
    if own != ["machoglue_init"]:
        failures.append("the application exports %s, expected only machoglue_init" % own)
    listed = set(names)
    failures += ["the application exports the listed name %s" % n for n, _ in app if n in listed]
    fw = dict(dynamic_symbols(framework))
    versions = {v for n, v in fw.items() if n in listed or n.startswith("fset_") or n == "abi_set"}
    if len(versions) != 1 or "" in versions:
        failures.append("expected one version node on the framework's symbols, found %s" % sorted(versions))
    for n in names + ["fset_" + n for n in names] + ["abi_set"]:
        if n not in fw:
            failures.append("the framework does not export %s" % n)
    for f in failures[:50]:
        print(f)
    print("%d names checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "exports":
        return check_exports(sys.argv[2], sys.argv[3], sys.argv[4])
    if len(sys.argv) != 4 or sys.argv[1] not in ("weak", "defined"):
        print(__doc__)
        return 2
    if sys.argv[1] == "weak":
        return check_weak(sys.argv[2], sys.argv[3])
    return check_defined(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    sys.exit(main())
