#!/usr/bin/env python3
"""Typed keys reaching a patcher's key object after a menu item picked with
the mouse and after a window in front of it closed, in the application on a
display with no window manager, driven by xdotool.

Usage: focus_app_check.py QOR

1. A key typed into the focused window reaches "key" ("typed: 97").
2. Options > Snap to Grid picked with the mouse; the next key still reaches it.
3. A second document's window, brought in front, closes with Ctrl+W; the next
   key reaches the first window's "key".
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from box_app_check import App, poll, xdotool

OPTIONS_MENU = (187, 38)  # window point of the menu bar's "Options"
FIRST_ITEM = (40, 12)  # menu window point of its first item, Snap to Grid


def document():
    def box(ident, text, inlets, outlets, x, y):
        return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets,
                        "numoutlets": outlets, "patching_rect": [x, y, 100, 22]}}
    boxes = [box("obj-1", "key", 0, 4, 20, 20), box("obj-2", "print typed", 1, 0, 20, 80),
             box("obj-3", "loadbang", 1, 1, 200, 20), box("obj-4", "print loaded", 1, 0, 200, 80)]
    lines = [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
             {"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]
    return {"patcher": {"fileversion": 1, "rect": [100, 100, 420, 300], "boxes": boxes, "lines": lines}}


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    found = [re.search(r"%s:\s+(-?\d+)" % k, info) for k in ("Absolute upper-left X", "Absolute upper-left Y")]
    return tuple(int(g.group(1)) for g in found) if all(found) else None


def windows(name):
    return xdotool("search", "--onlyvisible", "--name", name).split()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        path = os.path.join(home, "focus.qorpat")
        with open(path, "w") as f:
            json.dump(document(), f)
        second = os.path.join(home, "front.qorpat")
        with open(second, "w") as f:
            json.dump({"patcher": {"fileversion": 1, "rect": [300, 200, 300, 200], "boxes": [], "lines": []}}, f)
        app = App(sys.argv[1], [path, second], home)
        try:
            # Both windows shown first: the second one takes the focus as it opens.
            loaded = app.wait_line("loaded: bang", 30) and poll(lambda: windows("^front$"))
            window = poll(lambda: windows("^focus$")) if loaded else None
            if not window:
                problems.append("no window for the document")
            else:
                window = window[0]
                xdotool("windowfocus", "--sync", window)
                time.sleep(0.3)
                xdotool("type", "a")
                if not app.wait_line("typed: 97"):
                    problems.append("a key typed into the focused window did not reach key")
            if not problems:
                xdotool("mousemove", "--window", window, *OPTIONS_MENU)
                xdotool("click", "1")
                menu = poll(lambda: windows("^menu$"))
                at = geometry(menu[0]) if menu else None
                if not at:
                    problems.append("Options opened no menu")
                else:
                    xdotool("mousemove", at[0] + FIRST_ITEM[0], at[1] + FIRST_ITEM[1])
                    time.sleep(0.3)
                    xdotool("click", "1")
                    poll(lambda: not windows("^menu$"))
                    time.sleep(0.5)
                    xdotool("type", "b")
                    if not app.wait_line("typed: 98"):
                        problems.append("after a menu item picked with the mouse a typed key did not reach key")
            if not problems:
                front = windows("^front$")
                if not front:
                    problems.append("no window for the second document")
                else:
                    xdotool("windowfocus", "--sync", front[0])
                    time.sleep(0.3)
                    xdotool("key", "--clearmodifiers", "ctrl+w")
                    if not poll(lambda: not windows("^front$")):
                        problems.append("Ctrl+W did not close the second document")
                    time.sleep(0.5)
                    xdotool("type", "c")
                    if not app.wait_line("typed: 99"):
                        problems.append("after the window in front closed a typed key did not reach key")
        finally:
            ended = app.quit()
        if not ended:
            problems.append("the application did not end on SIGTERM")
    if problems:
        print("\n".join(app.seen))
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
