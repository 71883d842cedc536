#!/usr/bin/env python3
"""Every key the code names an undo step by has a label in the element file.

Usage: transaction_labels_check.py SOURCE_ROOT

Keys are read from the sources: the second argument of each call of
jpatchercontroller_begintransaction_localized and the id of each look-up in
the "transactions" category. A key held in a variable is followed to the
literals the function assigns to it, or, for a parameter, to the literals its
callers in the same file pass.
"""
import json
import os
import re
import sys

NOT_SOURCES = {"bench", "build", "cmake", "data", "examples", "fuzz", "scripts", "tests"}
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
FUNCTION_START = re.compile(r'^[A-Za-z][\w:<>\*& ,]*?\b(\w+)\(([^)]*)\)?[^;]*$')


def call_arguments(text, start):
    # The arguments of the call whose "(" is at start, split at top-level commas.
    depth, args, current, i = 0, [], "", start
    while i < len(text):
        c = text[i]
        if c == '"':
            end = i + 1
            while text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            current += text[i:end + 1]
            i = end + 1
            continue
        if c == "(":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c == ")":
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args
        elif c == "," and depth == 1:
            args.append(current.strip())
            current = ""
            i += 1
            continue
        current += c
        i += 1
    return args


def enclosing_function(lines, at):
    # (name, parameter names, body text) of the function whose body holds line `at`.
    for start in range(at, -1, -1):
        line = lines[start]
        m = FUNCTION_START.match(line)
        if m and not line.startswith((" ", "\t", "}", "#", "/")):
            header = line
            k = start
            while "{" not in header and k + 1 < len(lines):
                k += 1
                header += lines[k]
            params = header[header.index("(") + 1:header.rindex(")")] if ")" in header else ""
            names = [(re.findall(r"(\w+)\s*$", p) or [""])[-1] for p in params.split(",")]
            end = at
            while end < len(lines) and not lines[end].startswith("}"):
                end += 1
            return m.group(1), names, "\n".join(lines[start:end + 1])
    return None, [], ""


def keys_of(argument, lines, at, text, where, unresolved):
    found = LITERAL.findall(argument)
    if found:
        return found
    variable = re.findall(r"\b(\w+)\b", re.sub(r"\b(gensym|sym|QOR_CACHED_SYM)\b", "", argument))
    if not variable:
        unresolved.append("%s: %s" % (where, argument))
        return []
    variable = variable[-1]
    name, params, body = enclosing_function(lines, at)
    assigned = re.findall(r"\b%s\s*=\s*([^;]*);" % variable, body)
    if assigned:
        return [k for a in assigned for k in LITERAL.findall(a)]
    if name and variable in params:
        index = params.index(variable)
        keys = []
        for m in re.finditer(r"\b%s\(" % name, text):
            args = call_arguments(text, m.end() - 1)
            if len(args) > index and LITERAL.findall(args[index]) and not args[index].startswith("const"):
                keys += LITERAL.findall(args[index])
        if keys:
            return keys
    unresolved.append("%s: %s" % (where, argument))
    return []


def used_keys(root):
    keys, unresolved = {}, []
    folders = [f for f in sorted(os.listdir(root)) if f not in NOT_SOURCES and not f.startswith(".")
               and not f.startswith("build") and os.path.isdir(os.path.join(root, f))]
    for folder in folders:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for file in files:
                if not file.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, file)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                lines = text.splitlines()
                patterns = [(r"\bjpatchercontroller_begintransaction_localized\(", 1),
                            (r"\b(?:patcherhook_)?localize_lookupstring\(\s*(?:gensym|sym)\(\"transactions\"\)", 1)]
                for pattern, index in patterns:
                    for m in re.finditer(pattern, text):
                        call = text.index("(", m.start())
                        args = call_arguments(text, call)
                        if len(args) <= index or args[0].startswith(("t_jpatchercontroller", "t_symbol")):
                            continue  # a declaration or the definition
                        at = text.count("\n", 0, m.start())
                        if enclosing_function(lines, at)[0] == "jpatchercontroller_begintransaction_localized":
                            continue  # the look-up behind the calls read above
                        where = "%s:%d" % (os.path.relpath(path, root), at + 1)
                        for key in keys_of(args[index], lines, at, text, where, unresolved):
                            keys.setdefault(key, where)
    return keys, unresolved


def labels(root):
    with open(os.path.join(root, "app", "interfaces", "qorelements.json")) as f:
        data = json.load(f)
    table = {}
    for category in data.get("qorelements", []):
        if isinstance(category, dict) and category.get("class") == "transactions":
            table = {e["id"]: e.get("label") for e in category.get("elements", []) if isinstance(e, dict) and "id" in e}
    return table


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    keys, unresolved = used_keys(root)
    table = labels(root)
    problems = ["%s names an undo step by a key the code does not spell out: %s" % tuple(u.split(": ", 1))
                for u in unresolved]
    problems += ["%s: key %r has no label" % (where, key) for key, where in sorted(keys.items())
                 if not table.get(key)]
    # Keys passed literally, through a parameter and through a local variable.
    for known in ("typing", "adddependency", "removeobjects"):
        if known not in keys:
            problems.append("key %r not found: the reading of the sources has gone wrong" % known)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
