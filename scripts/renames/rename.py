#!/usr/bin/env python3
"""Renames identifiers across the tracked files of the tree, and keeps the
names it retired from coming back.

  rename.py TABLE RETIRED   rewrite every tracked text file, whole words only,
                            by TABLE ("old<TAB>new<TAB>what it is" lines, '#'
                            a comment; keep it outside the tree), and add each
                            old name to RETIRED as its SHA-256 digest
  rename.py --check RETIRED...  list each place a retired name stands; exit 1 if any
A retired list holds "digest<TAB>new name" lines, so the old names themselves
stand nowhere in the tree. This folder is left out of both."""
import hashlib
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
WORD = re.compile(r"\b[A-Za-z_][A-Za-z0-9_]*\b")


def digest(name):
    return hashlib.sha256(name.encode()).hexdigest()


def read_pairs(path):
    pairs = []
    for line in pathlib.Path(path).read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            first, second = line.split("\t")[:2]
            pairs.append((first, second))
    return pairs


def tracked_files(root):
    names = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True,
                           capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        path = root / name
        if HERE in path.parents or not path.is_file():
            continue
        data = path.read_bytes()
        if b"\0" in data:
            continue  # binary
        try:
            yield path, data.decode("utf-8")
        except UnicodeDecodeError:
            continue


def check(root, retired):
    found = 0
    for path, text in tracked_files(root):
        for number, line in enumerate(text.splitlines(), 1):
            for word in WORD.findall(line):
                new = retired.get(digest(word))
                if new:
                    print(f"{path.relative_to(root)}:{number}: {word} is now {new}")
                    found += 1
    return found


def rename(root, table, retired_path):
    mapping = dict(read_pairs(table))
    pattern = re.compile(r"\b(" + "|".join(re.escape(o) for o in mapping) + r")\b")
    changed = 0
    for path, text in tracked_files(root):
        new_text = pattern.sub(lambda m: mapping[m.group(1)], text)
        if new_text != text:
            path.write_text(new_text)
            changed += 1
    with open(retired_path, "a") as out:
        for old, new in mapping.items():
            out.write(f"{digest(old)}\t{new}\n")
    print(f"{changed} files rewritten")


def main(argv):
    root = pathlib.Path(subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                                       capture_output=True, text=True).stdout.strip())
    if argv[:1] == ["--check"] and len(argv) > 1:
        retired = {d: new for path in argv[1:] for d, new in read_pairs(path)}
        sys.exit(1 if check(root, retired) else 0)
    if len(argv) == 2:
        rename(root, argv[0], argv[1])
        return
    sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
