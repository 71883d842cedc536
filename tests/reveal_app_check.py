#!/usr/bin/env python3
"""Revealing a box from the Qor Window, then quitting, in the application on a
display, driven by xdotool, run several times over.

Usage: reveal_app_check.py QOR [RUNS]

The patcher holds "print spare" (made first, unconnected) and a "loadbang"
into "print shown". Each run opens the Qor Window (Ctrl+M), double-clicks the
row of "shown" (the one row whose object column has text), which reveals and
highlights its box, and quits with Ctrl+Q: the application must end by itself
with status 0 every time.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from app_check import text_pixels, xwd_pixels
from box_app_check import App, TIMEOUT, WAIT, poll, xdotool

OBJECT_COLUMN = (2, 46)  # window x range of the Qor Window's object column
FIRST_ROW = 70  # window rows above this are the title, menu bar and header


def document():
    def box(ident, text, inlets, outlets, y):
        return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets,
                        "numoutlets": outlets, "patching_rect": [20, y, 120, 22]}}
    boxes = [box("obj-1", "print spare", 1, 0, 20), box("obj-2", "loadbang", 1, 1, 80),
             box("obj-3", "print shown", 1, 0, 140)]
    lines = [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]
    return {"patcher": {"fileversion": 1, "rect": [100, 100, 420, 300], "boxes": boxes, "lines": lines}}


def object_row(window):
    # The middle of the first band of rows whose object column has ink.
    rows = xwd_pixels(window)
    if not rows:
        return None
    band = [y for y in range(FIRST_ROW, len(rows))
            if text_pixels([r[OBJECT_COLUMN[0]:OBJECT_COLUMN[1]] for r in rows[y:y + 1]], 0, 1) > 0]
    if not band:
        return None
    last = band[0]
    while last + 1 in band:
        last += 1
    return (band[0] + last) // 2


def one_run(qor, path, home):
    # A problem found in one run, or None.
    app = App(qor, path, home)
    try:
        if not app.wait_line("shown: bang", 30):
            return "the patcher did not load"
        window = poll(lambda: xdotool("search", "--onlyvisible", "--name", "^reveal$").split())
        if not window:
            return "no window for the document"
        xdotool("windowfocus", "--sync", window[0])
        time.sleep(0.3)
        xdotool("key", "--clearmodifiers", "ctrl+m")
        console = poll(lambda: xdotool("search", "--onlyvisible", "--name", "^Qor$").split())
        if not console:
            return "Ctrl+M opened no Qor Window"
        y = poll(lambda: object_row(console[0]))
        if not y:
            return "the Qor Window shows no row with an object"
        xdotool("mousemove", "--window", console[0], 20, y)
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(0.8)
        target = poll(lambda: xdotool("search", "--onlyvisible", "--name", "^reveal$").split())
        if not target:
            return "the double-click left no patcher window"
        xdotool("windowfocus", "--sync", target[0])
        time.sleep(0.2)
        xdotool("key", "--clearmodifiers", "ctrl+q")
        try:
            code = app.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return "Ctrl+Q did not end the application"
        return None if code == 0 else "the application ended with status %d" % code
    finally:
        if app.proc.poll() is None:
            app.proc.kill()
            app.proc.wait()
        app.stopper.cancel()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 20
    problems = []
    for run in range(runs):
        # A fresh home each time: a quit with the Qor Window open would open
        # it at the next start.
        with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
            path = os.path.join(home, "reveal.qorpat")
            with open(path, "w") as f:
                json.dump(document(), f)
            problem = one_run(sys.argv[1], path, home)
            if problem:
                problems.append("run %d: %s" % (run + 1, problem))
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
