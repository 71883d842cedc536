#!/usr/bin/env python3
"""Drives viewrun through a document and checks what the view reports.

    viewrun_check.py VIEWRUN FIXTURE_DIR

The document adds.qorpat holds "+ 1" (obj-1) feeding "+ 2" (obj-2) and a lone
"print sum" (obj-3), unlocked; find.qorpat holds one "metro" box and a
subpatcher with two more, unlocked; empty.qorpat holds no box.
"""
import os
import struct
import subprocess
import sys
import tempfile

INFO_FIELDS = ["boxes", "cords", "hiddenboxes", "hiddencords", "clickableboxes", "settableignoreclickboxes",
               "backgroundboxes", "coloredboxes", "colorindex", "infoboxes", "fixwidthboxes", "subpatcherboxes",
               "presentationboxes", "wiretapcords", "monitorwiretaps", "breakwiretaps", "activewiretaps",
               "oneclass", "editing", "midpointcords", "disabledcords"]


def run(tool, doc, lines):
    """The output lines of viewrun for these input lines."""
    out = subprocess.run([tool, doc], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60,
                         env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    if out.returncode != 0:
        raise AssertionError("viewrun exited %d: %s" % (out.returncode, out.stderr))
    return [l for l in out.stdout.splitlines() if l.split(" ", 1)[0] in
            ("box", "selected", "info", "enabled", "text", "unknown", "find1", "find2")]


def png_facts(path):
    """(width, height, dots per inch) of a PNG file, from its IHDR and pHYs chunks."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("%s is no PNG file" % path)
    width, height = struct.unpack(">II", data[16:24])
    at = data.find(b"pHYs")
    if at < 0:
        return width, height, None
    ppux, ppuy, unit = struct.unpack(">IIB", data[at + 4:at + 13])
    return width, height, round(ppux * 0.0254) if unit == 1 and ppux == ppuy else None


def boxes(lines):
    """{id: (x, y, w, h)} of the "box" lines, in order."""
    return {f[1]: tuple(float(v) for v in f[2:6]) for f in (l.split() for l in lines if l.startswith("box "))}


def info(line):
    values = [int(v) for v in line.split()[1:]]
    if len(values) != len(INFO_FIELDS):
        raise AssertionError("info has %d fields: %s" % (len(values), line))
    return dict(zip(INFO_FIELDS, values))


def check(cond, what, failures):
    if not cond:
        failures.append(what)


def main():
    tool, fixtures = sys.argv[1], sys.argv[2]
    doc = os.path.join(fixtures, "adds.qorpat")
    failures = []

    out = run(tool, doc, ["select obj-1 obj-2", "?info", "select obj-1 obj-3", "?info", "select", "?info"])
    both, mixed, none = (info(l) for l in out)
    check((both["boxes"], both["cords"], both["oneclass"], both["editing"]) == (2, 0, 1, 0),
          "two adds: 2 boxes, 0 cords, one class: %s" % both, failures)
    check(both["clickableboxes"] == 2 and both["hiddenboxes"] == 0, "both respond to clicks: %s" % both, failures)
    check(mixed["oneclass"] == 0, "an add and a print are two classes: %s" % mixed, failures)
    check(all(v == 0 for k, v in none.items() if k != "colorindex") and none["colorindex"] == -1,
          "nothing selected: zeros and no colour: %s" % none, failures)

    out = run(tool, doc, ["?boxes", "select obj-1 obj-2", "menu_dup", "?boxes", "?selected", "menu_undo", "?boxes",
                          "menu_redo", "?boxes"])
    first = [l for l in out if l.startswith("box ")]
    start, duplicated = boxes(first[0:3]), boxes(first[3:8])
    undone, redone = boxes(first[8:11]), boxes(first[11:16])
    check(len(duplicated) == 5, "duplicate adds two boxes: %s" % duplicated, failures)
    copies = {k: v for k, v in duplicated.items() if k not in start}
    check(sorted((v[0], v[1]) for v in copies.values()) == [(55.0, 45.0), (105.0, 135.0)],
          "the copies sit 15 right and down: %s" % copies, failures)
    selected = [l for l in out if l.startswith("selected")][0].split()[1:]
    check(sorted(selected) == sorted(copies), "the copies are selected: %s" % selected, failures)
    check(undone == start, "undo leaves the first boxes: %s" % undone, failures)
    check(sorted(v for k, v in redone.items() if k not in start) == sorted(copies.values()),
          "redo brings the copies back: %s" % redone, failures)

    out = run(tool, doc, ["menu_selectall", "?selected", "?info"])
    check(sorted(out[0].split()[1:]) == ["obj-1", "obj-2", "obj-3"], "select all: %s" % out[0], failures)
    check(info(out[1])["boxes"] == 3, "select all counts three boxes: %s" % out[1], failures)

    out = run(tool, doc, ["select obj-1 obj-2", "menu_align_specific align_left", "?boxes", "menu_undo", "?boxes"])
    aligned, back = boxes(out[0:3]), boxes(out[3:6])
    check(aligned["obj-1"][0] == aligned["obj-2"][0] == 40.0, "align left: %s" % aligned, failures)
    check(aligned["obj-2"][1] == 120.0 and aligned["obj-3"][0:2] == (200.0, 200.0),
          "align left moves only x of the selected: %s" % aligned, failures)
    check(back["obj-2"][0] == 90.0, "align is one undoable step: %s" % back, failures)

    out = run(tool, doc, ["?enabled dup", "?enabled clr", "select obj-1", "?enabled dup", "command dup",
                          "?boxes", "?enabled undo", "?text undo", "menu_undo", "?enabled undo", "?text undo",
                          "no_such_word"])
    check(out[0:3] == ["enabled 0", "enabled 0", "enabled 1"], "dup and clr need a selection: %s" % out[0:3],
          failures)
    check(len(boxes(out[3:7])) == 4, "\"command dup\" duplicates through the routing: %s" % out[3:7], failures)
    rest = out[7:]
    check(rest[0] == "enabled 1" and rest[1].startswith("text Undo ") and len(rest[1]) > len("text Undo "),
          "the undo item names the step: %s" % rest[0:2], failures)
    check(rest[2:4] == ["enabled 0", "text Undo"], "nothing left to undo: the bare label: %s" % rest[2:4],
          failures)
    check(rest[4] == "unknown no_such_word", "an unknown word is reported: %s" % rest[4:], failures)

    finder = os.path.join(fixtures, "find.qorpat")
    out = run(tool, finder, ["?find", "find metro", "?find", "find", "?find", "find print", "?find"])
    check(out[0:2] == ["find1 ", "find2 "], "no search yet: empty lines: %s" % out[0:2], failures)
    check(out[2:4] == ["find1 1 match", "find2 (2 in a subpatcher)"],
          "metro: one here, two in the subpatcher: %s" % out[2:4], failures)
    check(out[4:6] == ["find1 0 matches", "find2 "], "an empty text: no matches: %s" % out[4:6], failures)
    check(out[6:8] == ["find1 1 match", "find2 "], "print: only here: %s" % out[6:8], failures)

    out = run(tool, finder, ["?boxes", "insert nosuchclass", "insert nosuchclass", "?boxes"])
    before, after = boxes(out[0:3]), boxes(out[3:])
    added = sorted(v for k, v in after.items() if k not in before)
    check(len(added) == 2, "two inserts make two boxes: %s" % after, failures)
    if len(added) == 2:
        check((added[1][0] - added[0][0], added[1][1] - added[0][1]) == (20.0, 20.0),
              "the second insert lies 20 right and 20 down: %s" % added, failures)

    with tempfile.TemporaryDirectory() as folder:
        shots = {dpi: os.path.join(folder, "whole%d.png" % dpi) for dpi in (36, 72, 96, 150, 300)}
        listed = run(tool, doc, ["?boxes"] + ["export %s %d" % (shots[dpi], dpi) for dpi in sorted(shots)] +
                     ["select obj-1", "export %s 72" % os.path.join(folder, "one.png")])
        first = boxes(listed)["obj-1"]
        facts = {dpi: png_facts(path) for dpi, path in shots.items() if os.path.exists(path)}
        check(sorted(facts) == sorted(shots), "every export writes its file: %s" % sorted(facts), failures)
        if len(facts) == len(shots):
            w, h, _ = facts[72]
            check([facts[d][0:2] for d in (36, 72, 150, 300)] == [(w, h), (w, h), (2 * w, 2 * h), (4 * w, 4 * h)],
                  "36 and 72, 150 and 300 dpi give 1, 2 and 4 times the pixels: %s" % facts, failures)
            check([facts[d][2] for d in (36, 72, 96, 150, 300)] == [72, 72, 72, 144, 288],
                  "each file records the resolution of its pixels: %s" % facts, failures)
            one = os.path.join(folder, "one.png")
            check(os.path.exists(one) and png_facts(one)[0:2] == (int(first[2]), int(first[3])),
                  "with a box selected only its span %s is written: %s" %
                  (first, png_facts(one) if os.path.exists(one) else None), failures)
        empty = os.path.join(folder, "empty.png")
        run(tool, os.path.join(fixtures, "empty.qorpat"), ["export %s 72" % empty])
        check(not os.path.exists(empty), "an empty patcher writes nothing", failures)

    out = run(tool, doc, ["?boxes", "select obj-1", "encapsulate", "?boxes", "menu_selectall", "deencapsulate",
                          "?boxes"])
    lines = [l for l in out if l.startswith("box ")]
    start, encapsulated, back = boxes(lines[0:3]), boxes(lines[3:6]), boxes(lines[6:])
    new = [k for k in encapsulated if k not in start]
    check(len(encapsulated) == 3 and "obj-1" not in encapsulated and len(new) == 1 and
          encapsulated[new[0]][0:2] == start["obj-1"][0:2],
          "encapsulating \"+ 1\" leaves a new box at its place: %s" % encapsulated, failures)
    returned = [v for k, v in back.items() if k not in ("obj-2", "obj-3")]
    check(len(back) == 3 and not set(new) & set(back) and len(returned) == 1 and
          returned[0][0:2] == start["obj-1"][0:2], "de-encapsulating brings a box back there: %s" % back, failures)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
