"""Groups a catalogue file as the object catalogue should, apart from the code under test.

objdata_groups.py load FILE: the categories filed at load, in list order, each
line "Category: name(flags) ...".
objdata_groups.py pass FILE: the groups of a filter pass that keeps every entry
but those whose name starts with "rejected", "Basic" first, then byte order."""
import json
import sys


def texts(entry):
    source = entry["palette"] if "palette" in entry else entry
    return source.get("category", []) if isinstance(source, dict) else []


def load(catalogue):
    groups, flags = {}, {}
    for name, entry in catalogue.items():
        f = 1 if "palette" in entry else 0
        filed = []
        for c in texts(entry):
            if not isinstance(c, str) or not c:
                continue
            if "ZUB" in c or "Audio" in c:
                f |= 8
            if "Glimra" in c:
                f |= 16
            if "Unlisted" in c:
                break
            if c not in filed:
                filed.append(c)
                groups.setdefault(c, []).append(name)
        flags[name] = f
    order = sorted(groups, key=str.lower)  # stable: equal names keep their first filing order
    for c in order:
        names = sorted(groups[c], key=str.lower)
        print("%s: %s" % (c, " ".join("%s(%d)" % (n, flags[n]) for n in names)))


def filter_pass(catalogue):
    groups = {}
    for name, entry in catalogue.items():
        if name.startswith("rejected"):
            continue
        filed = []
        for c in texts(entry):
            if isinstance(c, str) and c and c != "Unlisted" and c not in filed:
                filed.append(c)
                groups.setdefault(c, []).append(name)
    order = sorted(groups, key=lambda c: (c != "Basic", c.encode()))
    for c in order:
        print("%s: %s" % (c, " ".join(sorted(groups[c], key=str.lower))))


catalogue = json.load(open(sys.argv[2]))
load(catalogue) if sys.argv[1] == "load" else filter_pass(catalogue)
