"""Checks the authored interface and element label files: every menu entry
names a command or a menu defined before it, the bar's menus and the
toolbar's items exist, no two commands share a shortcut, and every label
the code looks up by a fixed id is there."""
import json
import pathlib
import re
import sys


def fail(message):
    print(message)
    sys.exit(1)


def check_interface(path):
    with open(path) as f:
        interface = json.load(f)["interface"]
    commands = {}
    shortcuts = {}
    for c in interface["commands"]:
        message = c["message"]
        if message in commands:
            fail(f"duplicate command {message}")
        commands[message] = c
        if "enummsg" in c and "enumtarget" not in c:
            fail(f"{message}: enummsg without enumtarget")
        key = c.get("shortcut")
        if key is None:
            continue
        if "ctrl" in key:
            fail(f"{message}: \"ctrl\" is the command key here; \"{key}\" would clash with the plain key")
        if key in shortcuts:
            fail(f"shortcut \"{key}\" on both {shortcuts[key]} and {message}")
        shortcuts[key] = message
    menus = set()
    for m in interface["menus"]:
        for entry in m["commands"]:
            if entry != "-" and entry not in commands and entry not in menus:
                fail(f"menu {m['id']}: {entry} names no earlier command or menu")
        menus.add(m["id"])
    bar = interface["menubar"]["menus_runtime"]
    if not bar:
        fail("the menu bar has no menus")
    for menu in bar:
        if menu not in menus:
            fail(f"menu bar: no menu {menu}")
    for toolbar in interface.get("toolbars", []):
        for item in toolbar["commands"]:
            if item not in commands and item not in menus:
                fail(f"toolbar {toolbar['id']}: no command or menu {item}")
    for needed in ("windowmenu", "windowsubmenu", "helpmenu", "patchernavmenu"):
        if needed not in menus:
            fail(f"no menu {needed}")
    for needed in ("quit", "about", "preferences", "openparents", "window", "undo", "redo", "selectall"):
        if needed not in commands:
            fail(f"no command {needed}")
    # Edit commands reach the window's owner (the patcher view) under the
    # view's own message names; window commands reach the window itself.
    for target, names in (("owner", ("undo", "redo", "cut", "copy", "copycompressed", "paste", "clr", "dup",
                                     "selectall")),
                          ("window", ("close", "minimize", "zoomwindow", "bringtofront"))):
        for name in names:
            if name not in commands:
                fail(f"no command {name}")
            if commands[name].get("target") != target:
                fail(f"{name}: target {commands[name].get('target')}, not {target}")


def check_elements(path):
    with open(path) as f:
        categories = json.load(f)["qorelements"]
    seen = {}
    for c in categories:
        ids = [e["id"] for e in c["elements"]]
        if len(ids) != len(set(ids)):
            fail(f"category {c['class']}: an id twice")
        if any(not e.get("label") for e in c["elements"]):
            fail(f"category {c['class']}: an element without label")
        seen[c["class"]] = set(ids)
    for category, needed in (("things", "box"), ("transactions", "delete"), ("dialogs", "sendmessage")):
        if needed not in seen.get(category, ()):
            fail(f"no label {category}/{needed}")


def check_labels_used(path, source_root):
    """Every label the code looks up by a fixed id is in the element file."""
    with open(path) as f:
        labels = {c["class"]: {e["id"] for e in c["elements"]} for c in json.load(f)["qorelements"]}
    looked_up = re.compile(r'localize_lookupstring\(gensym\("(\w+)"\),\s*gensym\("(\w+)"\)')
    # The keys of a transaction: written in the call (one or a choice of two),
    # or handed to it as the key of a helper ("key", offsetboxes, record).
    transaction_keys = (
        re.compile(r'begintransaction_localized\([^;]*?gensym\(([^;]*?)\)\)'),
        re.compile(r'const char \*key = ([^;]*);'),
        re.compile(r'\b(?:offsetboxes|record)\(x,\s*("\w+")'),
    )
    word = re.compile(r'"(\w+)"')
    for folder in ("patcher", "patcherview", "ui", "toolwindows", "internals"):
        for file in sorted(pathlib.Path(source_root, folder).rglob("*.cpp")):
            text = file.read_text(errors="replace")
            keys = [k for pattern in transaction_keys for found in pattern.findall(text) for k in word.findall(found)]
            used = looked_up.findall(text) + [("transactions", k) for k in keys]
            for category, element in used:
                if element not in labels.get(category, ()):
                    fail(f"{file.name}: no label {category}/{element}")


if __name__ == "__main__":
    check_interface(sys.argv[1])
    check_elements(sys.argv[2])
    if len(sys.argv) > 3:
        check_labels_used(sys.argv[2], sys.argv[3])
    print("interface files ok")
