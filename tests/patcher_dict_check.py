#!/usr/bin/env python3
"""Patcher documents written by Python go through patcher_dict_tool: each is
read as the loader reads it and written back through the writer; Python's
json reads the result, which keeps boxes, keys, values and cord order, and
writing the written document again gives the same bytes. The examples and
two generated 5,000-box patchers are written with the bytes the writer gave
before its faster paths. Also old-format text pasted into a patcher and
dictionary files read."""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)


def box(cls, ident, x, **keys):
    b = {"qorclass": cls, "id": ident, "patching_rect": [float(x), 10.0, 120.0, 22.0]}
    b.update(keys)
    return {"box": b}


def newobj(ident, x, text, ninlets, noutlets, outlettype=None):
    keys = {"text": text, "numinlets": ninlets, "numoutlets": noutlets}
    if outlettype is not None:
        keys["outlettype"] = outlettype
    return box("newobj", ident, x, **keys)


def line(src, outlet, dst, inlet):
    return {"patchline": {"source": [src, outlet], "destination": [dst, inlet]}}


def patcher(boxes, lines):
    return {"fileversion": 1, "boxes": boxes, "lines": lines}


sub = patcher(
    [box("inlet", "obj-1", 20, numinlets=0, numoutlets=1),
     newobj("obj-2", 20, "+ 5", 2, 1, ["int"]),
     box("outlet", "obj-3", 20, numinlets=1, numoutlets=0)],
    [line("obj-1", 0, "obj-2", 0), line("obj-2", 0, "obj-3", 0)])

odd = {"qorclass": "nosuchclass_pycheck", "id": "obj-9", "patching_rect": [300.0, 300.0, 80.0, 30.0],
       "numinlets": 2, "numoutlets": 3, "outlettype": ["", "", ""], "weird_list": [1, 2.5, "three"],
       "weird_flag": 0, "unicode": "\u00e9t\u00e9", "weird_number": 0.125,
       # values the placeholder must keep whole: a dictionary, nested arrays,
       # one-element arrays
       "weird_dict": {"inner": [1, 2], "deeper": {"k": "v"}}, "weird_nested": [[1, 2], [3]],
       "weird_one": [7], "weird_one_text": ["solo"], "weird_dicts": [{"a": 1}, {"b": [2]}]}

document = {"patcher": patcher(
    [newobj("obj-4", 10, "t b b i", 1, 3, ["bang", "bang", "int"]),
     newobj("obj-5", 100, "+ 1", 2, 1, ["int"]),
     newobj("obj-6", 200, "* 2", 2, 1, ["int"]),
     dict(newobj("obj-7", 300, "p sub", 1, 1, ["int"]), **{}),
     {"box": odd},
     newobj("obj-8", 400, "print out", 1, 0)],
    # several outlets of one box, cords in an order that is not the box order
    [line("obj-4", 2, "obj-6", 0), line("obj-4", 0, "obj-5", 0), line("obj-4", 1, "obj-7", 0),
     line("obj-9", 2, "obj-8", 0), line("obj-5", 0, "obj-8", 0), line("obj-7", 0, "obj-8", 0),
     line("obj-9", 0, "obj-5", 1), line("obj-6", 0, "obj-9", 1)])}
document["patcher"]["boxes"][3]["box"]["patcher"] = sub
# instance attributes keep their values whole too
document["patcher"]["boxes"][1]["box"]["instance_attributes"] = {"note": {"x": [1], "y": "z"}, "one": [3], "plain": 4}


def ordered_cords(p):
    return [(l["patchline"]["source"], l["patchline"]["destination"]) for l in p["lines"]]


def subset(inner, outer, where):
    """Every key and value of inner is in outer (numbers compared as floats;
    a box writes a one-atom value as the atom itself, and the height of a text
    box follows its font)."""
    if isinstance(inner, list) and len(inner) == 1 and not isinstance(outer, list):
        inner = inner[0]
    if where.endswith(".patching_rect") and isinstance(outer, list) and len(outer) == 4 and len(inner) == 4:
        inner = inner[:3] + [outer[3]]
    if isinstance(inner, dict):
        check(isinstance(outer, dict), where + ": dictionary")
        if not isinstance(outer, dict):
            return
        for k, v in inner.items():
            check(k in outer, "%s: key %s kept" % (where, k))
            if k in outer:
                subset(v, outer[k], where + "." + k)
    elif isinstance(inner, list):
        check(isinstance(outer, list) and len(outer) == len(inner), where + ": list of %d" % len(inner))
        if isinstance(outer, list) and len(outer) == len(inner):
            for i, (a, b) in enumerate(zip(inner, outer)):
                subset(a, b, "%s[%d]" % (where, i))
    elif isinstance(inner, (int, float)) and not isinstance(inner, bool):
        check(isinstance(outer, (int, float)) and abs(float(inner) - float(outer)) < 1e-4,
              "%s: %r == %r" % (where, inner, outer))
    else:
        check(inner == outer, "%s: %r == %r" % (where, inner, outer))


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "in.qorpat")
    out1 = os.path.join(tmp, "out1.qorpat")
    out2 = os.path.join(tmp, "out2.qorpat")
    with open(src, "w") as f:
        json.dump(document, f, indent=2)

    r = run("roundtrip", src, out1)
    check(r.returncode == 0, "roundtrip runs (%d): %s" % (r.returncode, r.stderr))
    written = json.load(open(out1))
    p = written["patcher"]
    check(p["appversion"] == {"major": 6, "minor": 0, "revision": 1}, "appversion 6.0.1: %r" % p.get("appversion"))
    check(p["dependency_cache"] == [], "dependency_cache is an empty array: %r" % p.get("dependency_cache"))
    check("dependencies" not in p, "no dependencies key")
    # The patcher's own keys come in the writer's fixed order.
    order = ["fileversion", "appversion", "rect", "openrect", "bgcolor", "bglocked", "openinpresentation",
             "default_fontsize", "default_fontface", "default_fontname", "gridonopen", "gridsize",
             "gridsnaponopen", "statusbarvisible", "toolbarvisible", "boxanimatetime", "imprint", "enablehscroll",
             "enablevscroll", "devicewidth", "description", "digest", "tags", "showrootpatcherontab", "showontab",
             "dependencies", "globalpatchername", "defaultfocusbox", "title", "visible", "boxes", "lines",
             "parameters", "dependency_cache"]
    check(list(p.keys()) == [k for k in order if k in p], "patcher keys in order: %r" % list(p.keys()))
    for k in order[5:23] + ["fileversion", "appversion", "rect", "boxes", "lines", "dependency_cache"]:
        check(k in p, "patcher key %s written" % k)
    ids = [b["box"]["id"] for b in p["boxes"]]
    check(ids == ["obj-4", "obj-5", "obj-6", "obj-7", "obj-9", "obj-8"], "box order kept: %r" % ids)
    for given, got in zip(document["patcher"]["boxes"], p["boxes"]):
        subset(given["box"], got["box"], given["box"]["id"])
    check(p["boxes"][1]["box"].get("instance_attributes") == document["patcher"]["boxes"][1]["box"]["instance_attributes"],
          "instance attributes unchanged: %r" % p["boxes"][1]["box"].get("instance_attributes"))
    placeholder = p["boxes"][4]["box"]
    check(placeholder == odd, "placeholder unchanged: %r" % placeholder)
    check(ordered_cords(p) == ordered_cords(document["patcher"]), "lines keep the input order: %r" % ordered_cords(p))
    inner = p["boxes"][3]["box"].get("patcher", {})
    check([b["box"]["id"] for b in inner.get("boxes", [])] == ["obj-1", "obj-2", "obj-3"], "subpatcher boxes")
    check(ordered_cords(inner) == ordered_cords(sub), "subpatcher lines in order")
    check("visible" not in inner, "a subpatcher without a view writes no visible")

    r = run("roundtrip", out1, out2)
    check(r.returncode == 0, "second roundtrip runs")
    check(open(out1, "rb").read() == open(out2, "rb").read(), "writing the written document again gives the same bytes")

    # Old-format text: box lines build boxes in the new patcher; lines to any
    # other receiver are skipped and reported once.
    text = os.path.join(tmp, "old.txt")
    with open(text, "w") as f:
        f.write("max v2;\n#N vpatcher 10 10 400 400;\n#P newex 50 50 40 196617 + 1;\n"
                "#P newex 50 90 40 196617 * 2;\n#P connect 0 0 1 0;\n#P pop;\n"
                "qor quit;\nqor quit;\nsomething else;\n")
    out3 = os.path.join(tmp, "pasted.qorpat")
    r = run("pastetext", text, out3)
    check(r.returncode == 0, "pastetext runs (%d): %s" % (r.returncode, r.stderr))
    pasted = json.load(open(out3))["patcher"]
    texts = [b["box"].get("text") for b in pasted["boxes"]]
    check(texts == ["+ 1", "* 2"], "pasted boxes: %r" % texts)
    check(len(pasted["lines"]) == 1, "pasted cord: %r" % pasted["lines"])
    skipped = [l for l in r.stdout.splitlines() + r.stderr.splitlines() if "skipped" in l]
    check(sum("qor" in l for l in skipped) <= 1, "each skipped receiver reported once: %r" % skipped)

    # dictionary_read: an object, a top-level array, invalid JSON.
    good = os.path.join(tmp, "good.json")
    with open(good, "w") as f:
        json.dump({"a": [1, 2], "b": {"c": "d"}}, f)
    r = run("dictread", good)
    check(r.returncode == 0 and json.loads(r.stdout) == {"a": [1, 2], "b": {"c": "d"}}, "dictread of an object")
    array = os.path.join(tmp, "array.json")
    with open(array, "w") as f:
        json.dump([1, 2, 3], f)
    r = run("dictread", array)
    check(r.returncode == 0 and r.stdout.strip() == "null", "a top-level array reads as null: %r" % r.stdout)
    bad = os.path.join(tmp, "bad.json")
    with open(bad, "w") as f:
        f.write('{"a": [1, 2,, }')
    r = run("dictread", bad)
    out = r.stdout.split("\n")
    check(r.returncode != 0, "invalid JSON gives the parser's error")
    check(out[0] == "dictionary_read error in %s:" % bad, "first line names the file: %r" % out[:1])
    # the three writes: the file line, the description, a line break; then the tool's "null"
    check(len(out) == 4 and out[1] != "" and r.stdout == "%s\n%s\nnull\n" % (out[0], out[1]),
          "description line and null: %r" % r.stdout)
    r = run("dictread", os.path.join(tmp, "missing.json"))
    check(r.returncode != 0 and r.stdout.strip() == "null", "a missing file gives the file error")


def generated(count, imprint):
    """A patcher of the internals' boxes: subpatchers, presets, a missing
    class, box attributes set and at their defaults, frozen and instance
    attributes; each box feeds the next two."""
    texts = ["+ 1", "t b b", "loadbang", "print x", "* 2", "route a b", "pack 0 0", "s foo", "r foo", "value v",
             "nosuchthing 1 2"]
    boxes = []
    for i in range(count):
        e = {"qorclass": "newobj", "id": "obj-%d" % (i + 1), "patching_rect": [(i % 50) * 24, (i // 50) * 30, 60, 22]}
        if i % 13 == 0:
            e["text"] = "p sub%d" % i
            e["patcher"] = patcher([box("inlet", "obj-1", 20, numinlets=0, numoutlets=1),
                                    box("newobj", "obj-2", 20, text="+ %d" % i, hidden=i % 2, fontsize=10 + i % 5),
                                    box("outlet", "obj-3", 20, numinlets=1, numoutlets=0)],
                                   [line("obj-1", 0, "obj-2", 0), line("obj-2", 0, "obj-3", 0)])
        elif i % 13 == 1:
            e["qorclass"] = "preset"
            e["patching_rect"] = [0, 0, 100, 40]
        else:
            e["text"] = texts[i % len(texts)]
        for every, key, value in ((7, "hidden", 1), (11, "presentation", 1), (11, "presentation_rect", [1, 2, 30, 40]),
                                  (5, "fontsize", 9 + i % 4), (17, "background", 1), (19, "ignoreclick", 1),
                                  (23, "varname", "v%d" % i), (29, "color", [0.5, 0.25, 0.125, 1.0]),
                                  (31, "instance_attributes", {"myattr": i}), (37, "frozen_box_attributes", ["fontsize"]),
                                  (41, "fontface", 1), (41, "fontname", "Courier")):
            if i % every == 0:
                e[key] = value
        boxes.append({"box": e})
    lines = []
    for i in range(count):
        lines.append(line("obj-%d" % (i + 1), 0, "obj-%d" % ((i + 1) % count + 1), 0))
        lines.append(line("obj-%d" % (i + 1), 1, "obj-%d" % ((i + 2) % count + 1), 1))
    p = patcher(boxes, lines)
    p.update({"rect": [0, 0, 1200, 800], "default_fontsize": 12, "imprint": imprint})
    return {"patcher": p}


# Documents read through the model and written again give the bytes the
# writer gave before its faster paths (length and MD5 of the written file).
# The generated documents' boxes are sized from their text in the installed
# fonts, so there the width and height of each box rectangle are masked.
RECT_SIZE = re.compile(rb'("(?:patching|presentation)_rect" : \[ [^,\]]+, [^,\]]+, )[^,\]]+, [^,\]]+ \]')


def font_free(data):
    return RECT_SIZE.sub(rb"\1w, h ]", data)


EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
written_before = [
    ("headless/abstraction.qorpat", 2654, "3afc69fb38120d83edf915673955f7b1"),
    ("headless/adder.qorpat", 1660, "4208634e4f191ec2a7ce65e3af61e915"),
    ("headless/arguments.qorpat", 2228, "5f821eb760dd8a37c3883cbbb8653497"),
    ("headless/arith.qorpat", 3089, "e9d6c7b1f54030b2a090653f556c4c82"),
    ("headless/menubar.qorpat", 5286, "c67053652500f8de574d7b05c71ef361"),
    ("headless/routing.qorpat", 6537, "3da4455b43b580af62166712291b401e"),
    ("headless/showargs.qorpat", 4922, "92e5e31b129af52491591547b2655dff"),
    ("headless/subpatcher.qorpat", 4914, "368e24d2f57ec0254cf98fad2b0ae2ad"),
    ("menubar.qorpat", 4849, "5726bd89806d96782c77e87f398f55d3"),
    ("window.qorpat", 2505, "9982abfd321a641cc60a8ee41bff2992"),
    (generated(5000, 0), 2989606, "4c16700b31c02ab85ea0405ecfb21035"),
    (generated(5000, 1), 4722523, "d83897ebcf7cb091a43568acd0617a04"),
]
with tempfile.TemporaryDirectory() as tmp:
    for n, (source, length, digest) in enumerate(written_before):
        if isinstance(source, str):
            src, name = os.path.join(EXAMPLES, source), source
        else:
            src, name = os.path.join(tmp, "generated%d.qorpat" % n), "generated %d" % n
            with open(src, "w") as f:
                json.dump(source, f)
        out = os.path.join(tmp, "written%d.qorpat" % n)
        r = run("roundtrip", src, out)
        data = open(out, "rb").read() if r.returncode == 0 else b""
        if not isinstance(source, str):
            data = font_free(data)
        check((len(data), hashlib.md5(data).hexdigest()) == (length, digest),
              "%s written as before: %d bytes, md5 %s" % (name, len(data), hashlib.md5(data).hexdigest()))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok")
