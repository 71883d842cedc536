#!/usr/bin/env python3
"""The MIDI port manager in the application, without a display, over the
loopback driver.

Usage: midi_app_check.py QOR

1. A loaded patcher's midiout and midiin on ports made on request: deleting
   both ports moves them to the first ports, so what midiout sends still
   arrives and quits the application.
2. Ports made on request are saved in "midi@loopback.txt" at shutdown and made
   again at the next start: a patcher using them by name works there.
"""
import json
import os
import subprocess
import sys
import tempfile

TIMEOUT = 30


def box(ident, text, inlets, outlets):
    return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets,
                    "numoutlets": outlets, "patching_rect": [20, 20, 100, 22]}}


def line(source, outlet, destination):
    return {"patchline": {"source": [source, outlet], "destination": [destination, 0]}}


def patcher(folder, name, out_port, in_port):
    # "r go" into midiout; what midiin gets is printed and quits.
    doc = {"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [
        box("obj-1", "r go", 0, 1), box("obj-2", "midiout %s" % out_port, 1, 0),
        box("obj-3", "midiin %s" % in_port, 1, 1), box("obj-4", "print got", 1, 0),
        box("obj-5", "if $i1 then send qor quit", 1, 0)],
        "lines": [line("obj-1", 0, "obj-2"), line("obj-3", 0, "obj-4"), line("obj-3", 0, "obj-5")]}}
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        json.dump(doc, f)
    return path


def script(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("".join(l + "\n" for l in lines))
    return path


def run(qor, home, files):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    try:
        done = subprocess.run([qor] + files, env=env, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode("utf-8", "replace")
    return done.returncode, done.stdout.decode("utf-8", "replace")


def check_deletion(qor, folder):
    home = os.path.join(folder, "home1")
    os.mkdir(home)
    setup = script(folder, "setup.txt", ["qor midi createoutport temp_out loopback;",
                                         "qor midi createinport temp_in loopback;", "qor midi autosetup;"])
    doc = patcher(folder, "deletion.qorpat", "temp_out", "temp_in")
    go = script(folder, "go.txt", ["qor midi deleteoutport temp_out;", "qor midi deleteinport temp_in;", "go 5;"])
    code, out = run(qor, home, [setup, doc, go])
    if code != 0 or "got: 5" not in out.splitlines():
        print(out)
        print("deletion: exit status %s; expected the line 'got: 5'" % code)
        return 1
    return 0


def check_saved_ports(qor, folder):
    home = os.path.join(folder, "home2")
    os.mkdir(home)
    make = script(folder, "make.txt", ["qor midi createoutport keep loopback;",
                                       "qor midi createinport keep loopback;", "qor quit;"])
    code, out = run(qor, home, [make])
    prefs = os.path.join(home, ".config", "Qor", "midi@loopback.txt")
    text = open(prefs).read() if os.path.exists(prefs) else ""
    for want in ("#SM createport innum keep;", "#SM createport outnum keep;"):
        if want not in text:
            print(out)
            print(text)
            print("saved ports: %r missing from midi@loopback.txt" % want)
            return 1
    doc = patcher(folder, "keep.qorpat", "keep", "keep")
    go = script(folder, "go9.txt", ["go 9;"])
    code, out = run(qor, home, [doc, go])
    if code != 0 or "got: 9" not in out.splitlines():
        print(out)
        print("saved ports: exit status %s; expected the line 'got: 9'" % code)
        return 1
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="qor-midi-app-") as folder:
        return check_deletion(sys.argv[1], folder) | check_saved_ports(sys.argv[1], folder)


if __name__ == "__main__":
    sys.exit(main())
