#!/usr/bin/env python3
"""A patcher that starts editing one of its boxes when its window is focused,
in the application on a display, driven by xdotool.

Usage: editbox_app_check.py QOR

The document's "active" sends "selectbox obj-9" to its thispatcher when the
window becomes active. The box "print before" (obj-9) then edits with its
whole text selected: the typed text replaces it, and Tab makes the box again
from the typed text, which names no class, so the console reports it. The text
is one word, so text typed before or after the old text names another class.
"""
import json
import os
import queue
import sys
import tempfile
import time

from box_app_check import App, WAIT, poll, xdotool

TYPED = "zzqnoclass"
WANTED = "zzqnoclass: No such object"


def box(ident, text, inlets, outlets, y):
    return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets, "numoutlets": outlets,
                    "patching_rect": [20, y, 160, 22]}}


def line(source, outlet, destination):
    return {"patchline": {"source": [source, outlet], "destination": [destination, 0]}}


def document():
    boxes = [box("obj-1", "loadbang", 1, 1, 20), box("obj-2", "print loaded", 1, 0, 60),
             box("obj-3", "active", 1, 1, 100), box("obj-4", "sel 1", 2, 2, 140),
             box("obj-5", "pack selectbox obj-9", 2, 1, 180), box("obj-6", "thispatcher", 1, 2, 220),
             box("obj-7", "print focus", 1, 0, 260), box("obj-9", "print before", 1, 0, 300)]
    lines = [line("obj-1", 0, "obj-2"), line("obj-3", 0, "obj-4"), line("obj-4", 0, "obj-5"),
             line("obj-5", 0, "obj-6"), line("obj-3", 0, "obj-7")]
    return {"patcher": {"fileversion": 1, "rect": [100, 100, 420, 400], "boxes": boxes, "lines": lines}}


def wait_containing(app, needle, seconds=WAIT):
    # A console line holding the needle, among those seen or still to come.
    if any(needle in l for l in app.seen):
        return True
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            got = app.lines.get(timeout=0.1)
        except queue.Empty:
            continue
        app.seen.append(got)
        if needle in got:
            return True
    return False


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        path = os.path.join(home, "editbox.qorpat")
        with open(path, "w") as f:
            json.dump(document(), f)
        app = App(sys.argv[1], path, home)
        try:
            if not app.wait_line("loaded: bang", 30):
                problems.append("the patcher did not load")
            window = poll(lambda: xdotool("search", "--onlyvisible", "--name", "^editbox").split())
            if not problems and not window:
                problems.append("no window for the document")
            if not problems:
                xdotool("windowfocus", "--sync", window[0])
                if not wait_containing(app, "focus: 1"):
                    problems.append("focusing the window did not reach the patcher's active")
            if not problems:
                time.sleep(0.5)
                xdotool("type", "--delay", "30", TYPED)
                xdotool("key", "Tab")
                if not wait_containing(app, WANTED):
                    problems.append("typing and Tab did not make the box again from \"%s\"" % TYPED)
        finally:
            # The edited document would ask whether to save it before quitting.
            app.proc.kill()
            app.proc.wait()
            app.stopper.cancel()
    if problems:
        print("\n".join(app.seen))
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
