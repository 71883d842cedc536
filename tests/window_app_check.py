#!/usr/bin/env python3
"""Drives the Qor application's windows on a display with real input.

Usage: window_app_check.py terminate QOR   (SIGTERM while a dialog is up)
       window_app_check.py fileopen QOR    (File > Open beside a changed text window)
       window_app_check.py windowmenu QOR  (the Window menu's commands for all windows)
       window_app_check.py about QOR       (the About window)
"""
import ctypes
import ctypes.util
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

from app_check import xwd_pixels


def wait(seconds):
    threading.Event().wait(seconds)


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True)


def top_windows():
    # (id, name) of every mapped top-level window; a window without a name is "".
    listed = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = []
    for line in listed.splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \("Qor"', line)
        if m:
            state = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True).stdout
            if "IsViewable" in state:
                found.append((m.group(1), m.group(2) or ""))
    return found


def wait_for(predicate, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = predicate()
        if got:
            return got
        wait(0.1)
    return None


def named(name):
    return lambda: next((w for w, n in top_windows() if n == name), None)


def unnamed():
    # The file dialog is the application's one top-level window without a name.
    return lambda: next((w for w, n in top_windows() if n == ""), None)


class App:
    """The application on a fresh home, started on a message file."""

    def __init__(self, qor, home, lines, files=()):
        os.makedirs(home, exist_ok=True)
        self.home = home
        script = os.path.join(home, "start.txt")
        with open(script, "w") as f:
            f.write("".join("qor %s;\n" % l for l in lines))
        env = dict(os.environ)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        self.log = open(os.path.join(home, "out.log"), "w")
        self.proc = subprocess.Popen([qor, script] + list(files), env=env, stdout=self.log, stderr=subprocess.STDOUT, cwd=home)

    def output(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def ended_within(self, seconds):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def changed_text_window():
    # A new text window with a few typed characters: its document is changed.
    w = wait_for(named("Untitled1"))
    if not w:
        return None
    xdo("windowfocus", "--sync", w)
    wait(0.3)
    xdo("type", "--delay", 20, "changed")
    wait(0.3)
    return w


def open_dialog(window):
    xdo("windowfocus", "--sync", window)
    xdo("key", "--clearmodifiers", "ctrl+o")
    return wait_for(unnamed(), 10)


def open_dialog_from_menu(window):
    # File > Open... chosen with the mouse in the window's own menu bar.
    xdo("mousemove", "--window", window, 73, 38, "click", 1)
    menu = wait_for(named("menu"), 5)
    if not menu:
        return None
    wait(0.3)
    click_until_gone(menu, 50, 55)
    return wait_for(unnamed(), 10)


def click_until_gone(window, x, y):
    # A window just shown may miss the first click: clicks until it goes.
    for _ in range(4):
        xdo("mousemove", "--window", window, x, y, "click", 1)
        if wait_for(lambda: window not in {w for w, _ in top_windows()}, 1.5):
            return True
    return False


def choose_in_dialog(dialog, path):
    # The dialog's file field is at its bottom, its Open button at the right.
    wait(0.3)
    xdo("mousemove", "--window", dialog, 320, 437, "click", 1)
    wait(0.3)
    xdo("key", "ctrl+a")
    xdo("type", "--delay", 5, path)
    wait(0.3)
    click_until_gone(dialog, 545, 476)


def save_prompt():
    return lambda: next((w for w, n in top_windows() if n.startswith("Save changes to ")), None)


def check_terminate(qor):
    # SIGTERM while the open dialog or a save prompt is up ends the dialog
    # and the application, in its normal order, within 2 seconds.
    def with_save_prompt(text):
        xdo("windowfocus", "--sync", text)
        xdo("key", "--clearmodifiers", "ctrl+w")
        return wait_for(save_prompt(), 10)

    problems = []
    for label, raise_dialog in (("the open dialog", open_dialog), ("the save prompt", with_save_prompt)):
        with tempfile.TemporaryDirectory(prefix="qor-term-") as home:
            app = App(qor, home, ["newtext"])
            try:
                text = changed_text_window()
                if not text or not raise_dialog(text):
                    problems.append("%s did not come up" % label)
                    continue
                wait(0.5)
                app.proc.send_signal(signal.SIGTERM)
                code = app.ended_within(2)
                if code is None:
                    problems.append("still running 2 s after SIGTERM with %s up" % label)
                elif code != 0:
                    problems.append("exit status %d after SIGTERM with %s up" % (code, label))
            finally:
                app.stop()
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def document(folder, name, rect, boxes):
    path = os.path.join(folder, name + ".qorpat")
    with open(path, "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": rect, "boxes": boxes, "lines": []}}, f)
    return path


def newobj(ident, text, **more):
    box = {"qorclass": "newobj", "id": ident, "text": text, "numinlets": 1, "numoutlets": 1,
           "patching_rect": [20, 20, 60, 22]}
    box.update(more)
    return {"box": box}


# Rows of the Window menu's items, in points from the menu's top.
WINDOW_MENU = {"Hide Subpatchers": 64, "Minimize All": 106, "Bring All to Front": 127}


def choose_window_menu(window, label, when_open=None):
    # when_open runs once the menu shows, before its item is clicked.
    xdo("mousemove", "--window", window, 263, 38, "click", 1)
    menu = wait_for(named("menu"), 5)
    if not menu:
        return False
    wait(0.3)
    if when_open:
        when_open()
    chosen = click_until_gone(menu, 60, WINDOW_MENU[label])
    wait(0.5)
    return chosen


class WindowManagerRequests:
    """Stands in for a window manager while it is open: hears what the
    application asks of one (to iconify a window, to activate and raise it),
    which without one reaches nobody."""

    SUBSTRUCTURE_REDIRECT = 1 << 20
    CLIENT_MESSAGE = 33
    REQUESTS = (b"WM_CHANGE_STATE", b"_NET_ACTIVE_WINDOW")

    @classmethod
    def name_requests(cls):
        # A window manager makes these names when it starts; the toolkit
        # sends a request only under a name that exists when it starts.
        cls().close()

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        self.names = {self.x.XInternAtom(self.display, n, 0): n.decode() for n in self.REQUESTS}
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_REDIRECT)
        self.x.XSync(self.display, 0)

    def heard(self, seconds):
        # {request: windows} heard within the time; an iconify request counts
        # only for the iconic state (3).
        found = {}
        event = (ctypes.c_long * 24)()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, event)
                # ClientMessage: type, serial, send_event, display, window, message_type, format, data
                name = self.names.get(event[5]) if event[0] & 0xffffffff == self.CLIENT_MESSAGE else None
                if name and (name != "WM_CHANGE_STATE" or event[7] == 3):
                    found.setdefault(name, set()).add("0x%x" % event[4])
            wait(0.05)
        return found

    def close(self):
        self.x.XCloseDisplay(self.display)


def check_windowmenu(qor):
    # With a patcher and its subpatcher open: Bring All to Front asks the
    # window manager to raise both, Minimize All to make both icons, and
    # Hide Subpatchers hides the subpatcher's window alone.
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-winmenu-") as home:
        inner = {"fileversion": 1, "rect": [650, 80, 300, 200], "visible": 1, "boxes": [newobj("obj-1", "t 1")],
                 "lines": []}
        main = document(home, "main", [100, 80, 400, 300], [newobj("obj-1", "p inner", patcher=inner)])
        WindowManagerRequests.name_requests()
        app = App(qor, home, ["size"], [main])
        try:
            windows = {wait_for(named("main")), wait_for(named("[inner]"))}
            if None in windows:
                print("the patcher's and the subpatcher's windows did not show")
                return 1
            main_window = named("main")()
            wait(0.5)
            for label, request in (("Minimize All", "WM_CHANGE_STATE"), ("Bring All to Front", "_NET_ACTIVE_WINDOW")):
                # The stand-in starts once the menu shows: it would hold back its window.
                wm = []
                choose_window_menu(main_window, label, lambda: wm.append(WindowManagerRequests()))
                try:
                    asked = wm[0].heard(1.5).get(request, set()) if wm else set()
                finally:
                    for w in wm:
                        w.close()
                if not windows <= asked:
                    problems.append("%s asked %s of %s, not of both windows %s" % (label, request, sorted(asked),
                                                                                   sorted(windows)))
            choose_window_menu(main_window, "Hide Subpatchers")
            shown = {w for w, _ in top_windows()}
            if named("[inner]")() or main_window not in shown:
                problems.append("after Hide Subpatchers [inner] shown %s, main shown %s"
                                % (bool(named("[inner]")()), main_window in shown))
        finally:
            app.stop()
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def check_about(qor):
    # The About window shows its picture with the version line on it, and
    # building it posts nothing wrong.
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-about-") as home:
        app = App(qor, home, ["about"])
        try:
            window = wait_for(named(" "))
            if not window:
                print("no About window")
                return 1
            wait(1.0)
            rows = xwd_pixels(window)
            out = app.output()
        finally:
            app.stop()
    for complaint in ("bad number", "no such object", "can't read the picture"):
        problems += ["posted %r" % l for l in out.splitlines() if complaint in l]
    if not rows or len(rows) < 300:
        print("no pixels of the About window")
        return 1
    # Below the menu bar: the picture's dark ground, and the light version text in its top-left corner.
    top = next((y for y, row in enumerate(rows) if sum(1 for p in row if max(p) < 60) > 0.8 * len(row)), None)
    if top is None:
        problems.append("no picture in the window")
    else:
        ground = [p for row in rows[top + 60:top + 160] for p in row[10:-10]]
        dark = sum(1 for p in ground if max(p) < 60)
        if dark < 0.9 * len(ground):
            problems.append("the picture's ground is not dark: %d of %d pixels" % (dark, len(ground)))
        light = sum(1 for row in rows[top:top + 25] for p in row[:200] if min(p) > 150)
        if light < 40:
            problems.append("no version text on the picture (%d light pixels)" % light)
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def painted(window):
    # A window whose pixels are mostly black was never painted.
    rows = xwd_pixels(window)
    if not rows:
        return False
    black = sum(1 for row in rows for p in row if max(p) < 16)
    return black < 0.5 * len(rows) * len(rows[0])


def answers_ctrl_w(app, window, name):
    # Still answering: Ctrl+W closes the window, and the process goes on.
    xdo("windowfocus", "--sync", window)
    xdo("key", "--clearmodifiers", "ctrl+w")
    return wait_for(lambda: not named(name)(), 5) and app.proc.poll() is None


def quitting_document(folder):
    # A document whose load-bang asks the application to quit.
    path = document(folder, "quitting", [400, 150, 300, 200],
                    [newobj("obj-1", "loadbang"), newobj("obj-2", "t 1"), newobj("obj-3", "if $i1 then send qor quit")])
    with open(path) as f:
        data = json.load(f)
    data["patcher"]["lines"] = [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                                {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]
    with open(path, "w") as f:
        json.dump(data, f)
    return path


# The save prompt's buttons, in points from its left edge.
SAVE_PROMPT = {"Save": 76, "Cancel": 160, "Don't Save": 255}


def check_fileopen(qor):
    # File > Open (by Ctrl+O and by the menu with the mouse) while a text
    # window has unsaved changes: a document opens in a painted window of its
    # own beside it, with nothing asked, and the application goes on
    # answering. A document that asks to quit brings the save prompt: Cancel
    # keeps both windows, the document's painted, and the application
    # answering; either other answer ends the application, with nothing left.
    problems = []
    ways = (("Ctrl+O", open_dialog), ("the File menu", open_dialog_from_menu))
    with tempfile.TemporaryDirectory(prefix="qor-open-") as home:
        comment = {"box": {"qorclass": "comment", "id": "obj-1", "text": "opened", "numinlets": 1, "numoutlets": 0,
                           "patching_rect": [20, 20, 100, 20]}}
        plain = document(home, "opened", [400, 150, 300, 200], [comment])
        quitting = quitting_document(home)
        saved = os.path.join(home, "saved.txt")
        runs = [(way, plain, None) for way in ways]
        runs += [(way, quitting, answer) for way in ways for answer in SAVE_PROMPT]
        for n, ((way, raise_dialog), path, answer) in enumerate(runs):
            label = "%s, %s" % (way, answer or "plain document")
            app = App(qor, os.path.join(home, "run%d" % n), ["newtext"])
            try:
                text = changed_text_window()
                dialog = text and raise_dialog(text)
                if not dialog:
                    problems.append("%s: the open dialog did not come up" % label)
                    continue
                choose_in_dialog(dialog, path)
                if answer:
                    prompt = wait_for(save_prompt(), 10)
                    if not prompt:
                        problems.append("%s: no save prompt for the text window" % label)
                        continue
                    wait(0.3)
                    click_until_gone(prompt, SAVE_PROMPT[answer], 83)
                if answer in ("Save", "Don't Save"):
                    if answer == "Save":
                        panel = wait_for(unnamed(), 10)
                        if not panel:
                            problems.append("%s: no save dialog" % label)
                            continue
                        if os.path.exists(saved):
                            os.remove(saved)
                        choose_in_dialog(panel, saved)
                    code = app.ended_within(10)
                    if code != 0:
                        problems.append("%s: the application %s (windows %s)" % (
                            label, "still runs" if code is None else "ended with status %d" % code, top_windows()))
                    if answer == "Save" and (not os.path.exists(saved) or "changed" not in open(saved).read()):
                        problems.append("%s: the text was not saved" % label)
                    continue
                name = os.path.splitext(os.path.basename(path))[0]
                opened = wait_for(named(name), 10)
                wait(1.0)
                if not opened:
                    problems.append("%s: the document's window did not show" % label)
                    continue
                if not painted(opened):
                    problems.append("%s: the document's window is not painted" % label)
                if not named("Untitled1")() or (not answer and save_prompt()()):
                    problems.append("%s: opening asked to save or closed the text window" % label)
                if not answers_ctrl_w(app, opened, name):
                    problems.append("%s: the application did not answer Ctrl+W afterwards" % label)
            finally:
                app.stop()
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def main():
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    checks = {"terminate": check_terminate, "fileopen": check_fileopen, "windowmenu": check_windowmenu,
              "about": check_about}
    if len(sys.argv) >= 3 and sys.argv[1] in checks:
        return checks[sys.argv[1]](sys.argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
