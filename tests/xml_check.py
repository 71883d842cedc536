#!/usr/bin/env python3
"""XML documents made by Python go through xml_tool (read, then write plainly
and in the reference-page layout); each output must pass xmllint and read in
Python's xml.etree as the same tree: tags, attributes, comments and text less
surrounding white space. Also checks the printed tree and a parse error.
Usage: xml_check.py XML_TOOL"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []
checks = [0]


def check(ok, what):
    checks[0] += 1
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def words(text):
    return " ".join((text or "").split())


def parse(path):
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    with open(path, "rb") as f:
        parser.feed(f.read())
    return parser.close()


def shape(e):
    """The tree as nested tuples, text and tails with white space folded."""
    tag = "#comment" if e.tag is ET.Comment else e.tag
    return (tag, tuple(e.attrib.items()) if tag != "#comment" else (), words(e.text), words(e.tail),
            tuple(shape(c) for c in e))


def doc_nesting():
    root = ET.Element("catalog", {"version": "2"})
    parent = root
    for depth in range(40):
        level = ET.SubElement(parent, "level", {"depth": str(depth)})
        for k in range(3):
            ET.SubElement(level, "leaf", {"k": str(k)}).text = "leaf %d.%d" % (depth, k)
        parent = level
    return ET.tostring(root)


def doc_attributes():
    root = ET.Element("r")
    values = ['a & b', '<tag>', 'say "hi"', "it's", 'x > y && y < z', 'tab\there', 'two\nlines', '']
    for i, v in enumerate(values):
        ET.SubElement(root, "item", {"value": v, "n": str(i)})
    return ET.tostring(root)


def doc_text():
    root = ET.Element("notes")
    ET.SubElement(root, "p").text = "first line\n\n\n      second line after blanks\n\t\tthird & last <line>"
    ET.SubElement(root, "long").text = " ".join("word%d" % i for i in range(3000))  # over 4,095 bytes
    c = ET.SubElement(root, "mixed")
    c.text = "before "
    b = ET.SubElement(c, "b")
    b.text = "bold"
    b.tail = ", after"
    return ET.tostring(root)


def doc_comments_cdata():
    return (b'<doc>\n  <!-- a comment -->\n  <code><![CDATA[if (a < b && c > d) { x = "]]"; }]]></code>\n'
            b'  <p>text<!--inner-->more</p>\n</doc>\n')


def doc_declared():
    root = ET.Element("greeting", {"lang": "fr"})
    root.text = "caf\u00e9 cr\u00e8me \u2013 \u20ac"
    return ET.tostring(root, encoding="utf-8", xml_declaration=True)


def doc_latin1():
    root = ET.Element("texte", {"titre": "\u00e9t\u00e9"})
    ET.SubElement(root, "ligne").text = "\u00e0 la fa\u00e7on de Zo\u00eb"
    return ET.tostring(root, encoding="iso-8859-1", xml_declaration=True)


def doc_refpage():
    return (b'<k93object name="thing">\n  <description>\n    A paragraph with <b>bold</b>, then <i>italic</i> text\n'
            b'    and an <o>object</o> (<m>message</m>).\n  </description>\n  <p>Second <u>para</u>.</p>\n'
            b'</k93object>\n')


def roundtrip(tool, work, name, data):
    src = os.path.join(work, name + ".xml")
    with open(src, "wb") as f:
        f.write(data)
    expected = shape(parse(src))
    outputs = {}
    for mode in ("plain", "refpage"):
        out = os.path.join(work, "%s.%s.out.xml" % (name, mode))
        args = [tool, "roundtrip", src, out] + (["refpage"] if mode == "refpage" else [])
        r = subprocess.run(args, capture_output=True, text=True)
        check(r.returncode == 0, "%s %s: xml_tool exit %d %s" % (name, mode, r.returncode, r.stdout + r.stderr))
        if r.returncode:
            continue
        lint = subprocess.run(["xmllint", "--noout", out], capture_output=True, text=True)
        check(lint.returncode == 0, "%s %s: xmllint: %s" % (name, mode, lint.stderr))
        try:
            got = shape(parse(out))
        except ET.ParseError as e:
            check(False, "%s %s: etree: %s" % (name, mode, e))
            continue
        check(got == expected, "%s %s: tree differs:\n%r\n%r" % (name, mode, got, expected))
        with open(out, "rb") as f:
            outputs[mode] = f.read()
    return outputs


def expected_print(e, depth, lines):
    """What the print lists: one line per node, text pieces as <text />."""
    pad = "    " * depth
    attrs = "".join(' %s="%s"' % kv for kv in e.attrib.items())
    nodes = []
    if e.text:
        nodes.append(None)
    for c in e:
        nodes.append(c)
        if c.tail:
            nodes.append(None)
    name = "comment" if e.tag is ET.Comment else e.tag
    if not nodes or e.tag is ET.Comment:
        lines.append(pad + "<" + name + attrs + " />")
        return
    lines.append(pad + "<" + name + attrs + ">")
    for n in nodes:
        if n is None:
            lines.append(pad + "    <text />")
        else:
            expected_print(n, depth + 1, lines)
    lines.append(pad + "</" + name + ">")


def main():
    tool = sys.argv[1]
    if not shutil.which("xmllint"):
        print("FAIL: xmllint is missing (Debian package libxml2-utils)")
        return 1
    docs = {"nesting": doc_nesting(), "attributes": doc_attributes(), "text": doc_text(),
            "comments": doc_comments_cdata(), "declared": doc_declared(), "latin1": doc_latin1(),
            "refpage": doc_refpage()}
    with tempfile.TemporaryDirectory(prefix="qor_xml_check_") as work:
        outs = {name: roundtrip(tool, work, name, data) for name, data in docs.items()}

        latin = outs["latin1"].get("plain", b"")
        check(latin.startswith(b'<?xml version="1.0" encoding="iso-8859-1" standalone="yes"?>'),
              "latin1: declaration kept: %r" % latin[:80])
        check(b"\xe0 la fa\xe7on" in latin, "latin1: text written in ISO-8859-1")
        declared = outs["declared"].get("plain", b"")
        check(declared.startswith(b'<?xml version="1.0" encoding="utf-8"'), "declared: declaration written")
        check("caf\u00e9".encode() in declared, "declared: UTF-8 kept")

        ref = outs["refpage"].get("refpage", b"").decode()
        check(re.search(r"\n\t\tA paragraph with <b>bold</b>, then <i>italic</i> text and an <o>object</o> "
                        r"\(<m>message</m>\)\.\n", ref) is not None, "refpage: inline tags on the line:\n" + ref)
        check("\t<p>\n\t\tSecond <u>para</u>.\n\t</p>\n" in ref, "refpage: second paragraph:\n" + ref)
        plain = outs["refpage"].get("plain", b"").decode()
        check("\t\t<b>\n\t\t\tbold\n\t\t</b>\n" in plain, "plain: nothing inline:\n" + plain)

        # The printed tree.
        src = os.path.join(work, "attributes.xml")
        r = subprocess.run([tool, "print", src], capture_output=True, text=True)
        lines = []
        expected_print(parse(src), 0, lines)
        check(r.returncode == 0 and r.stdout == "".join(line + "\n" for line in lines),
              "print:\n%s\nexpected:\n%s" % (r.stdout, "\n".join(lines)))

        # A text that does not begin with '<' reports line 1.
        bad = os.path.join(work, "bad.xml")
        with open(bad, "w") as f:
            f.write("hello <a/>\nsecond line\n")
        r = subprocess.run([tool, "roundtrip", bad, os.path.join(work, "bad.out.xml")], capture_output=True, text=True)
        check(r.returncode != 0, "bad: refused")
        # The file is named by its full path in the system's own form ("Volume:/folder/file").
        check(re.search(r"^xmltree_document: error reading file \S+:%s at byte offset 0 / syntax error$" % re.escape(bad),
                        r.stdout, re.M) is not None, "bad: message:\n" + r.stdout)
        check("line (1): hello <a/>" in r.stdout.splitlines(), "bad: line 1:\n" + r.stdout)
    print("xml checks: %d passed, %d failed" % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
