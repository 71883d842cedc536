#!/usr/bin/env python3
"""The export table's generator accepts the committed table and refuses
tables that break a stated count, repeat a name or list an unknown stand-in.

Usage: export_table_check.py GENERATOR TABLE STANDINS
"""
import os
import subprocess
import sys
import tempfile


def run(generator, table, standins, out):
    done = subprocess.run([sys.executable, generator, table, standins, "standins", out],
                          capture_output=True, text=True)
    return done.returncode, done.stderr


def main():
    generator, table, standins = sys.argv[1:4]
    lines = open(table).read().split("\n")
    entries = [i for i, l in enumerate(lines) if l and not l.startswith(("#", "family "))]
    first, last = entries[0], entries[-1]
    family6 = next(i for i, l in enumerate(lines) if l.startswith("family 6 "))
    cases = [
        ("committed table", lines, None, None),
        ("a name dropped", lines[:last] + lines[last + 1:], None, "family 28 has 71 names, 72 stated"),
        ("a name twice", lines[:first + 1] + [lines[first]] + lines[first + 1:], None, "outlet_int occurs twice"),
        ("a subsystem miscounted", lines[:first] + [lines[first].rsplit(" ", 1)[0] + " 2"] + lines[first + 1:],
         None, "family 1 counts by subsystem"),
        ("a family size misstated", lines[:family6] + [lines[family6].replace(" 5 ", " 6 ", 1)] + lines[family6 + 1:],
         None, "family 6 has 5 names, 6 stated"),
        ("an unknown stand-in", lines, ["not_an_exported_name"], "not_an_exported_name is not an exported name"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="qor-exports-") as folder:
        for title, table_lines, standin_lines, expected in cases:
            t = os.path.join(folder, "table.txt")
            with open(t, "w") as f:
                f.write("\n".join(table_lines))
            s = standins
            if standin_lines is not None:
                s = os.path.join(folder, "standins.txt")
                with open(s, "w") as f:
                    f.write("\n".join(standin_lines) + "\n")
            code, err = run(generator, t, s, os.path.join(folder, "out.c"))
            ok = code == 0 if expected is None else (code == 1 and expected in err)
            if not ok:
                failures += 1
                print("%s: exit %d, %s" % (title, code, err.strip()))
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
