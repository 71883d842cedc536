#!/usr/bin/env python3
"""Mouse input reaching the boxes of a patcher in the application's window,
on a display, driven by xdotool (every patcher opens locked).

Usage: box_app_check.py QOR PATCHER

The patcher holds a preset box wired from its stored outlet to "print stored",
a "loadbang" with a long hint above a "print loaded" with a short one.

1. The object boxes show their texts (ink inside each box's frame).
2. A shift-click on the preset box's first slot stores it: "stored: 1".
3. Resting over a box shows its hint in a tooltip window, wider for the longer
   hint; leaving the box for the empty canvas takes the window away.
"""
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

from app_check import text_pixels, xwd_pixels

TIMEOUT = 30
WAIT = 15  # seconds allowed for one thing to happen on a loaded machine

# Canvas points of the patcher fixture.
FIRST_SLOT = (28, 28)  # preset box at 20 20, margin 4, bubbles of 8
LONG_HINT_BOX = (250, 31)
SHORT_HINT_BOX = (250, 101)
EMPTY_CANVAS = (250, 200)
# Canvas rectangles (x, y, width, height) of the object boxes and their texts.
TEXT_BOXES = {"print stored": (20, 90, 100, 22), "loadbang": (200, 20, 100, 22), "print loaded": (200, 90, 100, 22)}


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout


def poll(test, seconds=WAIT):
    deadline = time.time() + seconds
    while time.time() < deadline:
        got = test()
        if got:
            return got
        time.sleep(0.1)
    return None


class App:
    """The application on a patcher, its console lines gathered as they come."""

    def __init__(self, qor, patcher, home):
        # patcher: one document, or a list of them.
        env = dict(os.environ)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        documents = patcher if isinstance(patcher, list) else [patcher]
        self.proc = subprocess.Popen([qor] + documents, env=env, stdout=subprocess.PIPE)
        self.stopper = threading.Timer(4 * TIMEOUT, self.proc.kill)
        self.stopper.start()
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_line(self, wanted, seconds=WAIT):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            self.seen.append(line)
            if line == wanted:
                return True
        return False

    def quit(self):
        # Whether the application ended on SIGTERM in time; else it is killed.
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=TIMEOUT)
            return True
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return False
        finally:
            self.stopper.cancel()


def canvas_top(window):
    # The first row of the window below its title and menu bar that is all
    # the canvas colour (taken from the bottom row); the fixture leaves the
    # canvas's first 20 rows empty.
    rows = xwd_pixels(window)
    if not rows:
        return None
    ground = max(set(rows[-1]), key=rows[-1].count)
    for y in range(1, len(rows)):
        if all(p == ground for p in rows[y]) and all(p == ground for p in rows[min(y + 10, len(rows) - 1)]):
            return y
    return None


def tip_window():
    # The shown tooltip window: its id and geometry (x, y, width, height).
    found = xdotool("search", "--onlyvisible", "--name", "^tooltip$").split()
    if not found:
        return None
    info = subprocess.run(["xwininfo", "-id", found[0]], capture_output=True, text=True).stdout
    geometry = [re.search(r"%s:\s+(-?\d+)" % k, info) for k in
                ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    if not all(geometry) or "IsViewable" not in info:
        return None
    return found[0], tuple(int(g.group(1)) for g in geometry)


def rest_over(window, top, point):
    # The tooltip window's timer wants the mouse over a component, then still.
    xdotool("mousemove", "--window", window, point[0], top + point[1])
    xdotool("mousemove", "--window", window, point[0] + 1, top + point[1])


def check_box_texts(window, top):
    # Inside each frame, less its border, the text stands out from the fill.
    rows = xwd_pixels(window)
    problems = []
    for text, (x, y, width, height) in TEXT_BOXES.items():
        inside = [row[x + 3:x + width - 3] for row in rows[top + y + 3:top + y + height - 3]]
        ink = text_pixels(inside, 0, len(inside))
        if ink < 20:
            problems.append("the box \"%s\" shows no text (%d text pixels)" % (text, ink))
    return problems


def check_preset(app, window, top):
    xdotool("mousemove", "--window", window, FIRST_SLOT[0], top + FIRST_SLOT[1])
    xdotool("keydown", "shift", "click", "1", "keyup", "shift")
    if not app.wait_line("stored: 1"):
        return ["a shift-click on the preset box's first slot printed no \"stored: 1\""]
    return []


def hint_tip(window, top, point, name):
    # The tip shown while resting over a box, then gone once the mouse leaves it.
    rest_over(window, top, point)
    shown = poll(tip_window)
    if not shown:
        return None, "no tooltip window over the %s" % name
    tip, (x, y, width, height) = shown
    rows = xwd_pixels(tip)
    ink = text_pixels(rows, 0, len(rows)) if rows else 0
    mouse = dict(re.findall(r"(\w+):(-?\d+)", xdotool("getmouselocation")))
    problems = []
    if ink < 20:
        problems.append("the tooltip over the %s holds no text (%d text pixels)" % (name, ink))
    if abs(x - int(mouse["x"])) > 200 or abs(y - int(mouse["y"])) > 100:
        problems.append("the tooltip at %d,%d is far from the mouse at %s,%s" % (x, y, mouse["x"], mouse["y"]))
    rest_over(window, top, EMPTY_CANVAS)
    if not poll(lambda: tip_window() is None):
        problems.append("the tooltip window stayed after the mouse left the %s" % name)
    return width, "; ".join(problems)


def check_hints(window, top):
    long_width, problem = hint_tip(window, top, LONG_HINT_BOX, "box with the long hint")
    if problem:
        return [problem]
    short_width, problem = hint_tip(window, top, SHORT_HINT_BOX, "box with the short hint")
    if problem:
        return [problem]
    if short_width >= long_width:
        return ["the short hint's tip is %d wide, the long one's %d" % (short_width, long_width)]
    return []


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    qor, patcher = sys.argv[1], sys.argv[2]
    title = os.path.splitext(os.path.basename(patcher))[0]
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        app = App(qor, patcher, home)
        try:
            problems = []
            if not app.wait_line("loaded: bang", TIMEOUT):
                problems.append("the patcher did not load")
            window = poll(lambda: xdotool("search", "--onlyvisible", "--name", "^" + title).split())
            top = poll(lambda: canvas_top(window[0])) if window and not problems else None
            if not problems and top is None:
                problems.append("no window with an empty canvas band for %s" % title)
            if not problems:
                # The first paint may come after the window shows: wait for the texts.
                poll(lambda: not check_box_texts(window[0], canvas_top(window[0]) or top))
                top = canvas_top(window[0]) or top
                problems = (check_box_texts(window[0], top) + check_preset(app, window[0], top) +
                            check_hints(window[0], top))
        finally:
            if not app.quit():
                problems.append("the application did not end on SIGTERM")
    if problems:
        print("\n".join(app.seen))
        print("canvas top found at row %s" % top)
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
