#!/usr/bin/env python3
"""Drives the Qor application's windows on a display with real input.

Usage: window_app_check.py terminate QOR   (SIGTERM while a dialog is up)
       window_app_check.py fileopen QOR    (File > Open beside a changed text window)
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

from app_check import find_window, text_pixels, xwd_pixels

TIMEOUT = 30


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

    def __init__(self, qor, home, lines):
        self.home = home
        script = os.path.join(home, "start.txt")
        with open(script, "w") as f:
            f.write("".join("qor %s;\n" % l for l in lines))
        env = dict(os.environ)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        self.log = open(os.path.join(home, "out.log"), "w")
        self.proc = subprocess.Popen([qor, script], env=env, stdout=self.log, stderr=subprocess.STDOUT, cwd=home)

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


def changed_text_window(app):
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


def choose_in_dialog(dialog, path):
    # The dialog's file field is at its bottom, its Open button at the right.
    xdo("mousemove", "--window", dialog, 320, 437, "click", 1)
    wait(0.3)
    xdo("key", "ctrl+a")
    xdo("type", "--delay", 5, path)
    wait(0.3)
    xdo("mousemove", "--window", dialog, 545, 476, "click", 1)


def save_prompt():
    return lambda: next((w for w, n in top_windows() if n.startswith("Save changes to ")), None)


def check_terminate(qor):
    # SIGTERM while the open dialog or a save prompt is up ends the dialog
    # and the application, in its normal order, within 2 seconds.
    def with_open_dialog(app, text):
        return open_dialog(text)

    def with_save_prompt(app, text):
        xdo("windowfocus", "--sync", text)
        xdo("key", "--clearmodifiers", "ctrl+w")
        return wait_for(save_prompt(), 10)

    problems = []
    for label, raise_dialog in (("the open dialog", with_open_dialog), ("the save prompt", with_save_prompt)):
        with tempfile.TemporaryDirectory(prefix="qor-term-") as home:
            app = App(qor, home, ["newtext"])
            try:
                text = changed_text_window(app)
                if not text or not raise_dialog(app, text):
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


def main():
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    checks = {"terminate": check_terminate}
    if len(sys.argv) >= 3 and sys.argv[1] in checks:
        return checks[sys.argv[1]](sys.argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
