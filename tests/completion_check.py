#!/usr/bin/env python3
"""The object box's completion against Python's own reading of its rules.

A file database with the objects, files, roles and metadata tables is built
with Python's sqlite3 module; every query kind's answer from completion_tool
must equal the rows Python picks itself. Patterns holding %, _, ? and a quote
match only themselves. Token mode and name replacement are checked by table.
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]

# name, role, validity of its file, typed_usage_count, flags, description
OBJECTS = [
    ("metro", "object", 1, 5, 0, "output a bang at regular intervals"),
    ("Metronome", "object", 1, 0, 0, "a ticking clock"),
    ("mtof", "object", 1, 0, 0, "convert MIDI note to frequency"),
    ("tempo", "object", 1, 3, 0, "output numbers at a metronomic tempo"),
    ("timer", "object", 1, 3, 0, "report elapsed time"),
    ("toggle", "object", 1, 9, 0, "switch between off and on"),
    ("broken", "object", 0, 0, 0, "a metro that cannot load"),
    ("flagged", "object", 0, 0, 2, "kept by flag two"),
    ("hidden", "object", 1, 0, 8, "flags of eight and up leave it out"),
    ("mypatch", "patcher", 1, 2, 0, ""),
    ("myother", "patcher", 1, 0, 0, ""),
    ("mydead", "patcher", 0, 4, 0, ""),
    ("mflag", "patcher", 0, 0, 2, ""),
    ("100%", "object", 1, 0, 0, "all of it: 100% sure"),
    ("1000", "object", 1, 0, 0, "a thousand"),
    ("a_b", "object", 1, 0, 0, "under_score"),
    ("axb", "object", 1, 0, 0, "no underscore"),
    ("q?x", "object", 1, 0, 0, "asks? always"),
    ("qqx", "object", 1, 0, 0, "q q"),
    ("it's", "object", 1, 1, 0, "it's quoted"),
    ("its", "object", 1, 1, 0, "its plain"),
    ("snd.clip", "sound", 1, 7, 0, "a sound file that clips"),
    ("metro", "object", 1, 5, 0, "the same object found twice"),
]


def build(path):
    db = sqlite3.connect(path)
    c = db.cursor()
    c.execute("CREATE TABLE files (file_id INTEGER PRIMARY KEY NOT NULL, path_id_ext INTEGER, type_id_ext INTEGER, "
              "filename VARCHAR(256), date_created VARCHAR(256), date_modified VARCHAR(256), size INTEGER, "
              "validity INTEGER)")
    c.execute("CREATE TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, name VARCHAR(256), "
              "role_id_ext INTEGER, typed_usage_count INTEGER, flags INTEGER, tags TEXT, description TEXT)")
    c.execute("CREATE TABLE metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, "
              "class VARCHAR(256), data TEXT, object_name VARCHAR(256), object_role_id_ext INTEGER)")
    c.execute("CREATE TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256), show_suffix INTEGER)")
    roles = {}
    for r in ("object", "patcher", "sound"):
        c.execute("INSERT INTO roles (rolename, show_suffix) VALUES (?, 0)", (r,))
        roles[r] = c.lastrowid
    for name, role, valid, typed, flags, desc in OBJECTS:
        c.execute("INSERT INTO files (filename, validity) VALUES (?, ?)", (name + ".file", valid))
        fid = c.lastrowid
        c.execute("INSERT INTO objects (file_id_ext, name, role_id_ext, typed_usage_count, flags) VALUES (?,?,?,?,?)",
                  (fid, name, roles[role], typed, flags))
        if desc:
            c.execute("INSERT INTO metadata (object_id_ext, class, data, object_name, object_role_id_ext) "
                      "VALUES (?, 'description', ?, ?, ?)", (c.lastrowid, desc, name, roles[role]))
            c.execute("INSERT INTO metadata (object_id_ext, class, data, object_name, object_role_id_ext) "
                      "VALUES (?, 'tag', ?, ?, ?)", (c.lastrowid, desc, name + "_tag", roles[role]))
    db.commit()
    db.close()


def ci_contains(text, pattern):
    # LIKE folds ASCII letters only.
    return pattern.lower() in text.lower()


def expected(pattern, kind):
    if kind in (0, 1):
        rows = {}
        for name, role, valid, typed, flags, _ in OBJECTS:
            if flags >= 8:
                continue
            listed = (role == "object" and valid > 0) or (flags & 2) or (role == "patcher" and typed > 0 and valid > 0)
            if not listed:
                continue
            if kind == 0 and not name.lower().startswith(pattern.lower()):
                continue
            if kind == 1 and not ci_contains(name, pattern):
                continue
            rows.setdefault((name, role), typed)
        ordered = sorted(rows.items(), key=lambda kv: (-kv[1], kv[0][0].encode()))
        # Kind 0 takes the names that begin with the pattern byte for byte, kind 1 the others.
        return [f"{n} {r}" for (n, r), _ in ordered if n.startswith(pattern) == (kind == 0)]
    names = []
    for name, role, _, _, _, desc in OBJECTS:
        if role == "object" and desc and ci_contains(desc, pattern) and name not in names:
            if not name.startswith(pattern) and pattern not in name:
                names.append(name)
    return [f"{n} object" for n in names]


def run(*args, env=None):
    out = subprocess.run([TOOL, *args], capture_output=True, text=True, env=env, timeout=60)
    if out.returncode != 0:
        raise SystemExit(f"{args}: exit {out.returncode}\n{out.stderr}")
    return out.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "files.db3")
        build(path)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), HOME=tmp)
        patterns = ["met", "t", "m", "Met", "my", "100%", "10", "a_b", "_", "q?x", "?", "it's", "'", "%", "o",
                    "ick", "clock", "MIDI", "x"]
        for pattern in patterns:
            for kind in (0, 1, 2):
                got = [l for l in run("query", path, pattern, str(kind), env=env).splitlines() if l]
                want = expected(pattern, kind)
                if kind == 2:  # the statement gives no order
                    got, want = sorted(got), sorted(want)
                if got != want:
                    failures.append(f"query {pattern!r} kind {kind}: got {got}, want {want}")
        # Nothing is answered for an unknown kind.
        if run("query", path, "m", "3", env=env).strip():
            failures.append("kind 3 answered rows")

    for text, caret, mode, start in [("metro 100", "3", "0", "metro 100"), ("metro 100", "6", "1", "metro 100"),
                                     ("metro @active 1", "2", "0", "metro @active 1"),
                                     ("metro @active 1", "5", "2", "metro @active 1"),
                                     ("metro 1 @active 1", "6", "2", "metro 1 @active 1"),
                                     ("  metro", "99", "0", "metro")]:
        got = run("tokenmode", text, caret)
        if got != f"{mode}\t{start}\n":
            failures.append(f"tokenmode {text!r} {caret}: {got!r}")
    for name, text, want in [("counter", "  metro 100", "counter 100\t7\t7\n"), ("counter", "met", "counter\t7\t7\n"),
                             ("p", "metro  1 2", "p  1 2\t1\t1\n")]:
        got = run("replacename", name, text)
        if got != want:
            failures.append(f"replacename {name} {text!r}: {got!r}")

    for f in failures:
        print(f)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
