#!/usr/bin/env python3
"""The typed-text history file, written at shutdown, read with Python's json;
restored at the next start with the same dates; a damaged file loses only its
bad entries.

Usage: userhistory_check.py TOOL
"""
import json
import os
import subprocess
import sys
import tempfile

ENTRY_KEYS = ["kind", "othertext", "date", "text"]


def run(tool, home, *args):
    """The tool's entry lines as (text, kind, othertext, date) tuples."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    done = subprocess.run([tool] + list(args), env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("%s: exit status %d\n%s" % (" ".join(args), done.returncode, done.stdout.decode()))
    return [tuple(l.split("\t")) for l in done.stdout.decode().splitlines() if l.count("\t") == 3]


def history_file(home):
    return os.path.join(home, ".config", "Qor", "userhistory.qorpref")


def check_written(tool, problems):
    with tempfile.TemporaryDirectory(prefix="qor-history-check-") as home:
        first = run(tool, home, "add", "newobj", "counter", "object", "-", "metro", "object", "metro 100",
                    "select", "object", "-")
        run(tool, home, "add", "message", "set 1", "message", "-")
        path = history_file(home)
        if not os.path.exists(path):
            problems.append("no history file written at shutdown")
            return
        with open(path, encoding="utf-8") as f:
            data = dict(json.load(f, object_pairs_hook=lambda pairs: pairs))
        if sorted(data) != ["message", "newobj"]:
            problems.append("categories %r" % sorted(data))
            return
        newobj = data["newobj"]
        if [dict(e).get("text") for e in newobj] != ["select", "metro", "counter"]:
            problems.append("newobj entries %r" % newobj)
            return
        for entry in newobj + data["message"]:
            keys = [k for k, _ in entry]
            if keys != [k for k in ENTRY_KEYS if k in keys] or len(keys) < 3:
                problems.append("keys %r" % keys)
            date = dict(entry)["date"]
            if not isinstance(date, int) or not -2 ** 31 <= date < 2 ** 31:
                problems.append("date %r is no signed 32-bit long" % date)
        if dict(newobj[1]).get("othertext") != "metro 100" or "othertext" in dict(newobj[0]):
            problems.append("othertext: %r" % newobj[:2])
        # The file's longs have the bits of the unsigned dates.
        dates = {dict(e)["text"]: dict(e)["date"] & 0xFFFFFFFF for e in newobj}
        for text, _, _, date in first:
            if dates.get(text) != int(date):
                problems.append("%s: file date %r, tool date %s" % (text, dates.get(text), date))
        restored = run(tool, home, "list", "newobj")
        if restored != first:
            problems.append("restored %r, written %r" % (restored, first))
        message_date = str(dict(data["message"][0])["date"] & 0xFFFFFFFF)
        if run(tool, home, "list", "message") != [("set 1", "message", "-", message_date)]:
            problems.append("the second category was not restored")


def check_damaged(tool, problems):
    with tempfile.TemporaryDirectory(prefix="qor-history-damaged-") as home:
        os.makedirs(os.path.dirname(history_file(home)))
        damaged = {
            "newobj": [
                {"kind": "object", "date": 12, "text": "good"},
                "not a dictionary",
                [1, 2],
                7,
                {"kind": "object", "date": 1, "text": 42},
                {"kind": ["object"], "date": 1, "text": "badkind"},
                {"kind": "object", "date": 1.5, "text": "baddate"},
                {"kind": "object", "text": "nodate"},
                {"kind": "object", "date": 3, "text": "badother", "othertext": {"a": 1}},
                {"kind": "object", "date": -1, "text": "also good", "othertext": "x y"},
            ],
            "broken": {"not": "a list"},
        }
        with open(history_file(home), "w", encoding="utf-8") as f:
            json.dump(damaged, f)
        got = run(tool, home, "list", "newobj")
        want = [("good", "object", "-", "12"), ("also good", "object", "x y", str(0xFFFFFFFF))]
        if got != want:
            problems.append("damaged file restored %r, expected %r" % (got, want))


def main(tool):
    problems = []
    for check in (check_written, check_damaged):
        try:
            check(tool, problems)
        except (RuntimeError, ValueError, KeyError, subprocess.TimeoutExpired) as e:
            problems.append("%s: %r" % (check.__name__, e))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
