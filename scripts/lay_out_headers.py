#!/usr/bin/env python3
"""Copies a header and every project header it includes, at any depth, into a
folder, keeping their paths below the source root.

Usage: lay_out_headers.py [--exports TABLE] ROOT HEADER DEST [DEPFILE]
HEADER is copied to DEST itself; a header it includes as "dir/x.h" is found
below ROOT (or beside the including header) and copied to DEST/dir/x.h.
DEPFILE, when given, names every copied header for the build tool.
With --exports, the copies keep only the QOR_API function declarations of the
names that the export table TABLE lists (gen_macho_exports.py reads it): a
dropped declaration takes with it the macro of its name right below it and
the comment lines above it when no kept declaration shares them.
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_macho_exports  # noqa: E402

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
DECLARATION = re.compile(r"^QOR_API\b")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def declaration_end(lines, first):
    """The index of the line that ends the declaration opening at lines[first]
    (its ";" outside parentheses, comments and literals), or None when a body
    or the end of the text comes first."""
    depth = 0
    for i in range(first, len(lines)):
        line, j = lines[i], 0
        while j < len(line):
            c = line[j]
            if line.startswith("//", j):
                break
            if line.startswith("/*", j):
                k = line.find("*/", j + 2)
                if k < 0:
                    return None
                j = k + 2
                continue
            if c in "\"'":
                k = j + 1
                while k < len(line) and line[k] != c:
                    k += 2 if line[k] == "\\" else 1
                j = k + 1
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
            elif c == "{" and depth == 0:
                return None
            elif c == ";" and depth == 0:
                rest = line[j + 1:].strip()
                return i if not rest or rest.startswith("//") else None
            j += 1
    return None


def declared_name(text):
    """The name of the function a declaration declares: the identifier before
    its first parenthesis."""
    head = text.split("(", 1)[0]
    names = IDENTIFIER.findall(head)
    return names[-1] if names else None


def keep_exported(text, exported):
    """text without the QOR_API declarations of names not in exported."""
    lines = text.split("\n")
    drop = [False] * len(lines)
    # Runs of comment lines, each with the declarations right below it; any
    # other line closes a run and stands as a kept line.
    blocks = []  # [comment line indices, [(first, last, kept)]]
    i = 0
    while i < len(lines):
        if lines[i].strip().startswith("//"):
            if not blocks or blocks[-1][1]:
                blocks.append([[], []])
            blocks[-1][0].append(i)
            i += 1
            continue
        last = declaration_end(lines, i) if DECLARATION.match(lines[i]) else None
        if last is None:
            blocks.append([[], [(i, i, True)]])
            i += 1
            continue
        name = declared_name(" ".join(lines[i:last + 1])[len("QOR_API"):])
        kept = name in exported
        if not kept:
            # The macro of the same name that pads its calls goes with it.
            if last + 1 < len(lines) and re.match(r"#\s*define\s+%s\(" % re.escape(name), lines[last + 1]):
                last += 1
                while lines[last].endswith("\\") and last + 1 < len(lines):
                    last += 1
        if not blocks:
            blocks.append([[], []])
        blocks[-1][1].append((i, last, kept))
        i = last + 1
    for comments, declarations in blocks:
        for first, last, kept in declarations:
            if not kept:
                for k in range(first, last + 1):
                    drop[k] = True
        if declarations and not any(kept for _, _, kept in declarations):
            for k in comments:
                drop[k] = True
    out = []
    for k, line in enumerate(lines):
        # (A blank line that a dropped run leaves beside another goes too.)
        if drop[k] or (not line.strip() and out and not out[-1].strip() and drop[k - 1]):
            continue
        out.append(line)
    return "\n".join(out)


def exported_names(table):
    """The C names under which the bundle header declares the exported functions."""
    families = gen_macho_exports.read_table(table)
    return {gen_macho_exports.BUNDLE_NAMES.get(n, n) for n in gen_macho_exports.all_names(families)}


def main(argv):
    exported = None
    if len(argv) > 2 and argv[1] == "--exports":
        try:
            exported = exported_names(argv[2])
        except (gen_macho_exports.TableError, OSError) as e:
            sys.stderr.write("lay_out_headers: %s\n" % e)
            return 1
        argv = argv[:1] + argv[3:]
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    root, header, dest = argv[1], argv[2], argv[3]
    todo = [(header, os.path.basename(header))]
    done = {}
    while todo:
        source, target = todo.pop()
        if target in done:
            continue
        done[target] = source
        for name in INCLUDE.findall(open(source, encoding="utf-8").read()):
            for base in (root, os.path.dirname(source)):
                candidate = os.path.join(base, name)
                if os.path.isfile(candidate):
                    todo.append((candidate, os.path.relpath(candidate, root) if base == root else
                                 os.path.join(os.path.dirname(target), name)))
                    break
            else:
                sys.stderr.write("%s: included header %s not found\n" % (source, name))
                return 1
    changed = False
    for target, source in done.items():
        path = os.path.join(dest, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = open(source, encoding="utf-8").read()
        if exported is not None:
            text = keep_exported(text, exported)
        if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            changed = True
    # The build tool knows only HEADER as the output: it changes whenever a copy does.
    if changed:
        os.utime(os.path.join(dest, os.path.basename(header)))
    if len(argv) == 5:
        with open(argv[4], "w") as f:
            f.write("%s: %s\n" % (os.path.join(dest, os.path.basename(header)).replace(" ", "\\ "),
                                  " ".join(os.path.abspath(s).replace(" ", "\\ ") for s in sorted(done.values()))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
