#!/usr/bin/env python3
"""The swatch file and the font lists, read with Python's json: written at
quit only after a change, 56 swatches of four numbers; files of 60 and 10
entries and a three-number colour read as the picker reads them; font lists
in insertion order without repeats, written at every quit.

Usage: panels_check.py TOOL
"""
import json
import os
import subprocess
import sys
import tempfile


def run(tool, home, *args):
    """The tool's output from its "result" line on (the reader may report first)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    done = subprocess.run([tool] + list(args), env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("%s: exit status %d\n%s" % (" ".join(args), done.returncode, done.stderr.decode()))
    lines = done.stdout.decode().splitlines()
    starts = [i for i, l in enumerate(lines) if l.startswith("result ")]
    return lines[starts[0]:] if starts else lines


def prefs(home, name):
    return os.path.join(home, ".config", "Qor", name)


def default_swatches(tool):
    with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
        lines = run(tool, home, "read", "missing.qorswatches")
    return [tuple(float(v) for v in l.split()) for l in lines[1:]]


def check_written(tool, problems):
    with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
        run(tool, home, "quit")
        if os.path.exists(prefs(home, "swatches.qorswatches")):
            problems.append("an unchanged palette was written at quit")
        run(tool, home, "quit", "5", "0.25", "0.5", "0.75", "1")
        with open(prefs(home, "swatches.qorswatches")) as f:
            data = json.load(f)
        swatches = data.get("swatches")
        if not isinstance(swatches, list) or len(swatches) != 56:
            problems.append("the swatch file does not hold 56 swatches: %r" % (swatches,))
            return
        for i, s in enumerate(swatches):
            colour = s.get("color") if isinstance(s, dict) else None
            if not (isinstance(colour, list) and len(colour) == 4 and all(isinstance(v, (int, float)) for v in colour)):
                problems.append("swatch %d is not four numbers: %r" % (i, s))
        if swatches[5]["color"] != [0.25, 0.5, 0.75, 1]:
            problems.append("swatch 5 is %r" % swatches[5]["color"])
        if [round(v * 255) for v in swatches[8]["color"][:3]] != [207, 95, 95]:
            problems.append("swatch 8 lost its default: %r" % swatches[8]["color"])
        # The next run reads the file back.
        lines = run(tool, home, "read", "swatches.qorswatches")
        if [float(v) for v in lines[6].split()] != [0.25, 0.5, 0.75, 1]:
            problems.append("the written file reads back as %r" % lines[6])


def check_older_name(tool, problems):
    """A palette read from the older "swatches.qorpref" is written back at quit under the new name."""
    with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
        os.makedirs(prefs(home, ""), exist_ok=True)
        with open(prefs(home, "swatches.qorpref"), "w") as f:
            json.dump({"swatches": [{"color": [0.1, 0.2, 0.3, 0.4]}]}, f)
        run(tool, home, "quit")
        if not os.path.exists(prefs(home, "swatches.qorswatches")):
            problems.append("a palette read from swatches.qorpref was not written back as swatches.qorswatches")
            return
        with open(prefs(home, "swatches.qorswatches")) as f:
            swatches = json.load(f).get("swatches")
        if not isinstance(swatches, list) or len(swatches) != 56 or swatches[0].get("color") != [0.1, 0.2, 0.3, 0.4]:
            problems.append("the palette written back from swatches.qorpref is %r" % (swatches,))


def check_read(tool, problems):
    defaults = default_swatches(tool)
    cases = [
        ("60 entries", [[0.5, 0.5, 0.5, 1]] * 60, {i: (0.5, 0.5, 0.5, 1) for i in range(56)}),
        ("10 entries", [[0.1, 0.2, 0.3, 0.4]] * 10, {i: (0.1, 0.2, 0.3, 0.4) for i in range(10)}),
        ("a three-number colour", [[0.1, 0.2, 0.3, 0.4], [0.9, 0.9, 0.9], [0.3, 0.3, 0.3, 1]],
         {0: (0.1, 0.2, 0.3, 0.4), 2: (0.3, 0.3, 0.3, 1)}),
    ]
    for what, colours, expected in cases:
        with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
            os.makedirs(prefs(home, ""), exist_ok=True)
            with open(prefs(home, "in.json"), "w") as f:
                json.dump({"swatches": [{"color": c} for c in colours]}, f)
            lines = run(tool, home, "read", "in.json")
        if lines[0] != "result 0":
            problems.append("%s: %s" % (what, lines[0]))
            continue
        got = [tuple(float(v) for v in l.split()) for l in lines[1:]]
        for i in range(56):
            want = expected.get(i, defaults[i])
            if any(abs(a - b) > 1e-6 for a, b in zip(got[i], want)):  # numbers are read as floats
                problems.append("%s: swatch %d is %r, not %r" % (what, i, got[i], want))
    for what, text in [("no swatches key", '{"other": []}'), ("an empty array", '{"swatches": []}'),
                       ("not JSON", "swatches")]:
        with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
            os.makedirs(prefs(home, ""), exist_ok=True)
            with open(prefs(home, "in.json"), "w") as f:
                f.write(text)
            lines = run(tool, home, "read", "in.json")
        if lines[0] != "result -1":
            problems.append("%s: %s" % (what, lines[0]))


def check_fonts(tool, problems):
    with tempfile.TemporaryDirectory(prefix="qor-panels-check-") as home:
        run(tool, home, "fonts", "recent", "Courier", "Arial", "Courier", "", "Menlo")
        run(tool, home, "fonts", "recent", "Arial", "Times")
        run(tool, home, "fonts", "favorite", "Menlo", "Menlo", "Arial")
        with open(prefs(home, "recentfonts.qorfonts")) as f:
            recent = json.load(f)
        with open(prefs(home, "favoritefonts.qorfonts")) as f:
            favorite = json.load(f)
        if list(recent) != ["Courier", "Arial", "Menlo", "Times"] or set(recent.values()) != {""}:
            problems.append("recent fonts: %r" % recent)
        if list(favorite) != ["Menlo", "Arial"]:
            problems.append("favourite fonts: %r" % favorite)


def main():
    tool = sys.argv[1]
    problems = []
    check_written(tool, problems)
    check_older_name(tool, problems)
    check_read(tool, problems)
    check_fonts(tool, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
