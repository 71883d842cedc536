#!/usr/bin/env python3
"""The drawing API's C functions against the export list and the application.

Every function declared QOR_API in the drawing API's C headers is in
data/graphics_exports.txt (and nothing else is), and the application defines
every listed name.

Usage: exports_check.py SOURCE_ROOT APPLICATION
"""
import re
import subprocess
import sys

HEADERS = ["jgraphics_context.h", "jgraphics_path.h", "jgraphics_color.h", "jgraphics_text.h",
           "jgraphics_surface.h", "graphics_services.h", "jkeyboard.h", "qd.h", "jpopupmenu.h",
           "jdesktop.h"]
DECL = re.compile(r"QOR_API\s[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def main() -> int:
    root, app = sys.argv[1], sys.argv[2]
    declared = []
    for h in HEADERS:
        declared += DECL.findall(open("%s/graphics/%s" % (root, h)).read())
    listed = [n for n in open(root + "/data/graphics_exports.txt").read().split("\n") if n]
    failures = []
    for n in sorted(set(declared) - set(listed)):
        failures.append("declared but not in the export list: " + n)
    for n in sorted(set(listed) - set(declared)):
        failures.append("listed but not declared: " + n)
    try:
        out = subprocess.run(["nm", "--defined-only", app], capture_output=True, text=True, check=True).stdout
    except FileNotFoundError:
        print("missing tool: nm (binutils)")
        return 1
    symbols = {line.split()[-1] for line in out.splitlines() if line.strip()}
    for n in listed:
        if n not in symbols:
            failures.append("not defined in the application: " + n)
    for f in failures:
        print(f)
    print("%d functions checked, %d failures" % (len(listed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
