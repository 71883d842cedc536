#!/usr/bin/env python3
"""Writes the guide pages of the documentation folder from their sources:
<objectlist/> becomes a link to every reference page in the reference folder,
<keylist/> the key commands of the interface file's commands."""
import argparse
import glob
import html
import json
import os
import re
import urllib.parse


def reference_links(folder):
    links = []
    for path in glob.glob(os.path.join(folder, "*.qorref.xml")):
        stem = os.path.basename(path)[: -len(".qorref.xml")]
        with open(path, encoding="utf-8") as f:
            head = f.read(4096)
        found = re.search(r'<k93object[^>]*\bname="([^"]*)"', head)
        label = html.unescape(found.group(1)) if found else stem
        links.append((label, stem))
    # Pages of objects made under another name of one class (fswap, routepass)
    # carry the class's name: those are labelled by their own page name.
    labels = [label for label, _ in links]
    links = [(stem if labels.count(label) > 1 else label, stem) for label, stem in links]
    links.sort(key=lambda link: link[0])
    return "<objectlist>\n" + "".join(
        '    <link type="refpage" module="core" name="%s">%s</link>\n'
        % (html.escape(urllib.parse.quote(stem, safe="")), html.escape(label)) for label, stem in links) + "  </objectlist>"


def key_text(shortcut):
    if re.search(r"F\d+", shortcut):
        return re.search(r"F\d+", shortcut).group(0)
    words = ["Ctrl"]
    if "shift" in shortcut:
        words.append("Shift")
    if "alt" in shortcut or "opt" in shortcut:
        words.append("Alt")
    words.append("Delete" if "del" in shortcut else shortcut[-1].upper())
    return "+".join(words)


def key_list(interface):
    with open(interface, encoding="utf-8") as f:
        commands = json.load(f)["interface"]["commands"]
    rows = [(key_text(c["shortcut"]), c.get("label", c["message"])) for c in commands if c.get("shortcut")]
    return "<keylist>\n" + "".join(
        '    <key combo="%s">%s</key>\n' % (html.escape(k), html.escape(label)) for k, label in rows) + "  </keylist>"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--refpages", required=True)
    parser.add_argument("--interface", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    objects = reference_links(args.refpages)
    keys = key_list(args.interface)
    for source in sorted(glob.glob(os.path.join(args.pages, "*.qorvig.xml"))):
        with open(source, encoding="utf-8") as f:
            text = f.read()
        text = text.replace("<objectlist/>", objects).replace("<keylist/>", keys)
        target = os.path.join(args.out, os.path.basename(source))
        with open(target + ".new", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(target + ".new", target)


if __name__ == "__main__":
    main()
