#!/usr/bin/env python3
"""Rewrites casts of functions to the kernel's method type as QOR_METHOD(f).

  method_casts.py           rewrite every tracked C and C++ source
  method_casts.py --check   list each cast still to rewrite; exit 1 if any

A cast is rewritten when what it casts is a function: a name (qualified, with
template arguments, or a member such as r.fn), &name, or a +[] lambda, either
bare, in parentheses, or already through (void *) or (void (*)(void)).
Left as they are: null pointers ((method)0, (method)NULL, (method)nullptr),
integers cast on to method ((method)(intptr_t)-1), the result of a call
((method)object_method(...)), and any line marked "not a function" (a data
pointer kept in a method slot). Running it again changes nothing."""
import pathlib
import re
import subprocess
import sys

SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp", ".mm"}
CAST = re.compile(r"\(method\)\s*")
# What an earlier cast went through on its way to method.
DETOUR = re.compile(r"\(\s*void\s*\*\s*\)\s*|\(\s*void\s*\(\s*\*\s*\)\s*\(\s*void\s*\)\s*\)\s*")
NAME = re.compile(r"&?\s*(?:::)?[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*")
MEMBER = re.compile(r"\s*(?:\.|->)\s*[A-Za-z_]\w*")
NOT_FUNCTIONS = {"NULL", "nullptr", "0"}
KEEP_MARK = "not a function"
CLOSE = {"(": ")", "[": "]", "{": "}", "<": ">"}


def skip_balanced(text, i):
    """Index just past the bracket group opening at text[i] (strings and
    character literals are stepped over)."""
    opener = text[i]
    closer = CLOSE[opener]
    depth = 0
    j = i
    while j < len(text):
        c = text[j]
        if c in "\"'":
            j = skip_literal(text, j)
            continue
        if c == opener:
            depth += 1
        elif c == closer:
            depth -= 1
            if depth == 0:
                return j + 1
        j += 1
    return -1


def skip_literal(text, i):
    quote = text[i]
    j = i + 1
    while j < len(text) and text[j] != quote:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def lambda_end(text, i):
    """End of the +[...](...) ... { ... } lambda starting at text[i]."""
    j = skip_balanced(text, text.index("[", i))
    while j != -1 and j < len(text) and text[j] != "{":
        if text[j] in ";,":
            return -1
        j = skip_balanced(text, j) if text[j] == "(" else j + 1
    return skip_balanced(text, j) if j != -1 and j < len(text) else -1


def operand_end(text, i):
    """End of the function operand at text[i], or -1 when it is not one."""
    if text.startswith("+[", i) or (text[i] == "+" and text[i + 1:].lstrip().startswith("[")):
        return lambda_end(text, i)
    if text[i] == "(":
        j = skip_balanced(text, i)
        if j == -1:
            return -1
        inner = text[i + 1:j - 1].strip()
        after = text[j:].split("\n", 1)[0].strip()[:1]
        # (f) is a parenthesised operand; (type)x is a further cast.
        if after and after not in ",;)}]" or operand_end(inner, 0) != len(inner):
            return -1
        return j
    m = NAME.match(text, i)
    if not m or m.group(0).lstrip("&").strip() in NOT_FUNCTIONS:
        return -1
    j = m.end()
    if text[j:].lstrip().startswith("<"):
        k = j + len(text[j:]) - len(text[j:].lstrip())
        end = skip_balanced(text, k)
        if end == -1:
            return -1
        j = end
    while True:
        if text.startswith("[", j):
            j = skip_balanced(text, j)
            if j == -1:
                return -1
            continue
        m = MEMBER.match(text, j)
        if not m:
            break
        j = m.end()
    rest = text[j:].lstrip()
    if rest.startswith("(") or rest.startswith("::"):
        return -1  # a call's result, or a name this scan does not follow
    return j


def rewrite(text):
    out = []
    pos = 0
    changes = []
    for m in CAST.finditer(text):
        if m.start() < pos:
            continue
        line_start = text.rfind("\n", 0, m.start()) + 1
        line_end = text.find("\n", m.start())
        line = text[line_start:line_end if line_end != -1 else len(text)]
        if KEEP_MARK in line or "define QOR_METHOD" in line:
            continue
        i = m.end()
        d = DETOUR.match(text, i)
        if d:
            i = d.end()
        end = operand_end(text, i)
        if end == -1:
            continue
        operand = text[i:end].strip()
        if operand.startswith("(") and operand.endswith(")") and skip_balanced(operand, 0) == len(operand):
            operand = operand[1:-1].strip()
        out.append(text[pos:m.start()])
        out.append(f"QOR_METHOD({operand})")
        changes.append((text.count("\n", 0, m.start()) + 1, text[m.start():end]))
        pos = end
    out.append(text[pos:])
    return "".join(out), changes


def tracked_sources(root):
    names = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True,
                           capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        path = root / name
        if path.suffix in SUFFIXES and path.is_file():
            yield path


def main(argv):
    check = "--check" in argv
    root = pathlib.Path(subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                                       capture_output=True, text=True).stdout.strip())
    found = files = 0
    for path in tracked_sources(root):
        text = path.read_text(encoding="utf-8", errors="surrogateescape")
        new_text, changes = rewrite(text)
        if not changes:
            continue
        found += len(changes)
        files += 1
        if check:
            for number, old in changes:
                print(f"{path.relative_to(root)}:{number}: {old}")
        else:
            path.write_text(new_text, encoding="utf-8", errors="surrogateescape")
    if check:
        sys.exit(1 if found else 0)
    print(f"{found} casts rewritten in {files} files")


if __name__ == "__main__":
    main(sys.argv[1:])
