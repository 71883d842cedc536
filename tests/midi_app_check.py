#!/usr/bin/env python3
"""The MIDI port manager in the application, without a display, over the
loopback driver.

Usage: midi_app_check.py QOR

1. A loaded patcher's midiout and midiin on ports made on request: deleting
   both ports moves them to the first ports, so what midiout sends still
   arrives and quits the application.
2. Ports made on request are saved in "midi@loopback.txt" at shutdown and made
   again at the next start: a patcher using them by name works there.
3. After autosetup (ports a and b, offsets 0 and 16) the port and channel
   objects of a patcher print what reaches them: noteout 20 sends 0x93 to port
   b, notein b 3 takes channel 3 of port b only, ctlin 7 2 controller 7 on
   channel 2, sysexin and rtin their kinds; "info" lists the ports.
"""
import re
import json
import os
import subprocess
import sys
import tempfile

TIMEOUT = 30


def box(ident, text, inlets, outlets):
    return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets,
                    "numoutlets": outlets, "patching_rect": [20, 20, 100, 22]}}


def line(source, outlet, destination, inlet=0):
    return {"patchline": {"source": [source, outlet], "destination": [destination, inlet]}}


def document(folder, name, boxes, lines):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        json.dump({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": boxes, "lines": lines}}, f)
    return path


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
    # A message text runs when it begins as one: with a message to qor (here
    # "size", which only posts), so the lines after it reach their receivers.
    if not lines[0].startswith("qor "):
        lines = ["qor size;"] + lines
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


def check_objects(qor, folder):
    home = os.path.join(folder, "home3")
    os.mkdir(home)
    setup = script(folder, "autosetup.txt", ["qor midi autosetup;"])
    boxes = [box("raw", "r raw", 0, 1), box("outa", "midiout a", 1, 0),
             box("vel", "r vel", 0, 1), box("n20", "r note20", 0, 1), box("out20", "noteout 20", 3, 0),
             box("n19", "r note19", 0, 1), box("out19", "noteout 19", 3, 0),
             box("n3", "r note3", 0, 1), box("out3", "noteout 3", 3, 0),
             box("ctl", "r ctl", 0, 1), box("outctl", "ctlout 7 2", 3, 0),
             box("inb", "midiin b", 1, 1), box("prb", "print rawb", 1, 0),
             box("ina", "midiin", 1, 1), box("pra", "print rawa", 1, 0),
             box("note", "notein b 3", 1, 2), box("pitch", "print pitch", 1, 0), box("velo", "print vel", 1, 0),
             box("ctlin", "ctlin 7 2", 1, 1), box("pctl", "print ctl", 1, 0),
             box("sx", "sysexin", 1, 1), box("psx", "print sx", 1, 0),
             box("rt", "rtin", 1, 1), box("prt", "print rt", 1, 0), box("quit", "if $i1 then send qor quit", 1, 0)]
    lines = [line("raw", 0, "outa"), line("vel", 0, "out20", 1), line("vel", 0, "out19", 1),
             line("n20", 0, "out20"), line("n19", 0, "out19"), line("ctl", 0, "outctl"),
             line("vel", 0, "out3", 1), line("n3", 0, "out3"),
             line("inb", 0, "prb"), line("ina", 0, "pra"), line("note", 0, "pitch"), line("note", 1, "velo"),
             line("ctlin", 0, "pctl"), line("sx", 0, "psx"), line("rt", 0, "prt"), line("rt", 0, "quit")]
    doc = document(folder, "objects.qorpat", boxes, lines)
    go = script(folder, "notes.txt", ["raw info;", "vel 100;", "note20 60;", "note19 61;", "ctl 99;",
                                       "raw 240 1 2 247;", "note3 62;", "raw 248;"])
    code, out = run(qor, home, [setup, doc, go])
    got = [l for l in out.splitlines() if re.match(r"^(raw[ab]|pitch|vel|ctl|sx|rt): ", l)]
    want = ["rawb: 147", "rawb: 60", "rawb: 100",                             # noteout 20: 0x93 on port b
            "rawb: 146", "rawb: 61", "rawb: 100", "vel: 100", "pitch: 61",    # noteout 19: channel 3 of b
            "rawa: 177", "rawa: 7", "rawa: 99", "ctl: 99",                    # ctlout 7 2 on port a
            "rawa: 240", "sx: 240", "rawa: 1", "sx: 1", "rawa: 2", "sx: 2", "rawa: 247", "sx: 247",
            "rawa: 146", "rawa: 62", "rawa: 100",                             # channel 3 of port a: not notein b 3
            "rt: 248"]                                                         # real time: rtin only
    listing = [r"input ports", r" 1 -- loop1 \(loopback\) a 1 \d+ 0", r" 2 -- loop2 \(loopback\) b 2 \d+ 16",
               r"output ports", r" 1 -- loop1 \(loopback\) a 1 \d+ 0", r" 2 -- loop2 \(loopback\) b 2 \d+ 16"]
    text = out.splitlines()
    listed = any(all(i + k < len(text) and re.fullmatch(p, text[i + k]) for k, p in enumerate(listing))
                 for i in range(len(text)))
    if code != 0 or got != want or not listed:
        print(out)
        print("objects: exit status %s\n got  %s\n want %s\n port listing found: %s" % (code, got, want, listed))
        return 1
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="qor-midi-app-") as folder:
        return (check_deletion(sys.argv[1], folder) | check_saved_ports(sys.argv[1], folder) |
                check_objects(sys.argv[1], folder))


if __name__ == "__main__":
    sys.exit(main())
