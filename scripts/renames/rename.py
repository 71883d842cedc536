#!/usr/bin/env python3
"""Renames identifiers across the tracked files of the tree from a table.

Each line of a table is "old<TAB>new<TAB>what it is"; '#' starts a comment.
  rename.py TABLE...          rewrite every tracked text file, whole words only
  rename.py --check TABLE...  list each place an old name still stands; exit 1 if any
The tables' own folder is left out of both."""
import pathlib
import re
import subprocess
import sys


def read_table(path):
    pairs = []
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        old, new = line.split("\t")[:2]
        pairs.append((old, new))
    return pairs


def tracked_files(root, skip):
    names = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True,
                           capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        path = root / name
        if skip in path.parents or not path.is_file():
            continue
        data = path.read_bytes()
        if b"\0" in data:
            continue  # binary
        try:
            yield path, data.decode("utf-8")
        except UnicodeDecodeError:
            continue


def main(argv):
    check = "--check" in argv
    tables = [a for a in argv if a != "--check"]
    if not tables:
        sys.exit(__doc__)
    pairs = [p for t in tables for p in read_table(t)]
    mapping = dict(pairs)
    pattern = re.compile(r"\b(" + "|".join(re.escape(o) for o, _ in pairs) + r")\b")
    root = pathlib.Path(subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                                       capture_output=True, text=True).stdout.strip())
    skip = pathlib.Path(tables[0]).resolve().parent
    found = changed = 0
    for path, text in tracked_files(root, skip):
        if check:
            for number, line in enumerate(text.splitlines(), 1):
                for m in pattern.finditer(line):
                    print(f"{path.relative_to(root)}:{number}: {m.group(1)} is now {mapping[m.group(1)]}")
                    found += 1
            continue
        new_text = pattern.sub(lambda m: mapping[m.group(1)], text)
        if new_text != text:
            path.write_text(new_text)
            changed += 1
    if check:
        sys.exit(1 if found else 0)
    print(f"{changed} files rewritten")


if __name__ == "__main__":
    main(sys.argv[1:])
