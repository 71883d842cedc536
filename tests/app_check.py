#!/usr/bin/env python3
"""Runs the Qor application without a display and checks what it does.

Usage: app_check.py startup QOR EXPECTED_LINES EXAMPLE
       app_check.py pqdv QOR
       app_check.py args QOR SOURCE_ROOT
       app_check.py signal QOR
       app_check.py initquit QOR
       app_check.py prefs QOR
       app_check.py defaults QOR
       app_check.py bundle QOR FRAMEWORKS BUNDLES
       app_check.py menubar QOR EXAMPLE
       app_check.py longtext QOR
       app_check.py windowexamples QOR EXAMPLES_FOLDER
       app_check.py project QOR SOURCE_ROOT
       app_check.py windowscript QOR   (on a display)
       app_check.py closeshortcut QOR  (on a display)
       app_check.py secondlaunch QOR   (on a display)
       app_check.py toolbarstrip QOR   (on a display)
       app_check.py projectwindow QOR  (on a display)
       app_check.py scrollbars QOR     (on a display)
       app_check.py cluerelaunch QOR   (on a display)
       app_check.py consolerelaunch QOR (on a display)
       app_check.py textfiles QOR      (on a display)
"""
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 30


def home_env(home):
    # The environment of a run whose home and settings folder are home.
    env = dict(os.environ)
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    return env

def run(qor, args, cwd=None, home=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as fresh:
        home = home or fresh
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        done = subprocess.run([qor] + args, env=env, cwd=cwd, capture_output=True, timeout=TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


FONT_PREFERENCES = ("default_fontname", "system_fontname")


def installed_families():
    listed = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout
    return {name.strip() for line in listed.splitlines() for name in line.split(",")}


def quitting_script(folder, lines):
    # A message file runs only when it begins with "qor".
    script = os.path.join(folder, "run.txt")
    with open(script, "w") as f:
        f.write("qor size;\n" + "".join(l + "\n" for l in lines) + "qor quit;\n")
    return script


def check_startup(qor, expected_path, example):
    code, out = run(qor, [example])
    if code != 0:
        print(out)
        print("exit status %d" % code)
        return 1
    lines = out.splitlines()
    # The interface files beside the application load without complaint.
    complaints = [l for l in lines if "reference to undefined command or submenu" in l
                  or "duplicate command for" in l or "no interfaces folder" in l]
    if complaints:
        print("interface loading complained:\n" + "\n".join(complaints))
        return 1
    got = [l for l in lines if l.startswith("startup call: ")]
    with open(expected_path) as f:
        want = [l.rstrip("\n") for l in f if l.strip()]
    if got != want:
        print("start-up order differs:")
        for i in range(max(len(got), len(want))):
            g = got[i] if i < len(got) else "<missing>"
            w = want[i] if i < len(want) else "<missing>"
            print(("   " if g == w else "!! ") + "%-50s %s" % (w, g))
        return 1
    # The language line follows its step.
    at = lines.index("startup call: translation_getpreferredlanguage")
    if not lines[at + 1].startswith("code: ") or ", name " not in lines[at + 1]:
        print("no language line after translation_getpreferredlanguage: %r" % lines[at + 1])
        return 1
    return 0


def check_pqdv(qor):
    with tempfile.TemporaryDirectory(prefix="qor-pqdv-") as folder:
        patcher = b'{"patcher":{"boxes":[],"lines":[]}}\n'
        source = os.path.join(folder, "device.json")
        with open(source, "wb") as f:
            f.write(patcher)
        script = os.path.join(folder, "make.txt")
        with open(script, "w") as f:
            f.write("qor makepqdv midi %s;\nqor quit;\n" % source)
        code, out = run(qor, [script])
        if code != 0:
            print(out)
            print("exit status %d" % code)
            return 1
        target = os.path.join(folder, "device.pqdv")
        if not os.path.exists(target):
            print(out)
            print("no device file written")
            return 1
        data = open(target, "rb").read()
        magic, four, kind, chunk, length = struct.unpack("<4sI4s4sI", data[:20])
        problems = []
        if magic != b"ampf":
            problems.append("magic %r" % magic)
        if four != 4:
            problems.append("version %d" % four)
        if kind != b"mmmm":
            problems.append("kind %r" % kind)
        if chunk != b"ptch":
            problems.append("chunk %r" % chunk)
        if length != len(patcher) or data[20:] != patcher or len(data) != len(patcher) + 20:
            problems.append("length %d for %d bytes of data" % (length, len(data) - 20))
        if problems:
            print("device file header: " + ", ".join(problems))
            return 1
    return 0


def check_args(qor, root):
    # A missing file is reported and passed over, a process serial number is
    # skipped, and a quoted name relative to the current folder is opened.
    missing = "/nonexistent/qor-missing/none.txt"
    code, out = run(qor, [missing, "-psn_0_1234", '"examples/headless/hello.txt"'], cwd=root)
    lines = out.splitlines()
    problems = []
    if code != 0:
        problems.append("exit status %d" % code)
    if "Qor: unable to open %s" % missing not in lines:
        problems.append("no report of the missing file")
    if any("psn" in l for l in lines):
        problems.append("the process serial number was not skipped")
    if not any(l.endswith("symbols in memory") for l in lines):
        problems.append("the example did not run")
    if problems:
        print(out)
        print(", ".join(problems))
        return 1
    return 0


def check_signal(qor):
    # Without a file that quits it, the application runs until SIGINT or
    # SIGTERM, then shuts down in order and exits normally.
    for sig in (signal.SIGTERM, signal.SIGINT):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
            env["HOME"] = home
            proc = subprocess.Popen([qor], env=env, stdout=subprocess.PIPE)
            started = False
            for raw in proc.stdout:
                if raw.decode("utf-8", "replace").rstrip("\n") == "startup call: eventcontext_end":
                    started = True
                    break
            if not started:
                proc.kill()
                print("the start-up did not finish")
                return 1
            proc.send_signal(sig)
            try:
                proc.stdout.read()
                code = proc.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                print("still running after %s" % sig.name)
                return 1
            if code != 0:
                print("exit status %d after %s" % (code, sig.name))
                return 1
    return 0


def check_windowexamples(qor, folder):
    # The examples to explore in a window never quit the application: run
    # headless, each followed by a script that posts the symbol count, the
    # application still runs two seconds after that line, and ends at SIGTERM.
    examples = sorted(f for f in os.listdir(folder) if f.endswith(".qorpat"))
    if not examples:
        print("no examples in %s" % folder)
        return 1
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        marker = os.path.join(home, "marker.txt")
        with open(marker, "w") as f:
            f.write("qor size;\n")
        for name in examples:
            proc = subprocess.Popen([qor, os.path.join(folder, name), marker], env=env, stdout=subprocess.PIPE)
            timer = threading.Timer(TIMEOUT, proc.kill)
            timer.start()
            seen = any(raw.decode("utf-8", "replace").endswith("symbols in memory\n") for raw in proc.stdout)
            timer.cancel()
            if not seen:
                proc.kill()
                proc.wait()
                print("%s: no symbol count" % name)
                return 1
            time.sleep(2)
            alive = proc.poll() is None
            proc.send_signal(signal.SIGTERM)
            proc.stdout.read()
            proc.wait(timeout=TIMEOUT)
            if not alive:
                print("%s quit the application" % name)
                return 1
    return 0


def check_initquit(qor):
    # A message file in the "init" folder beside the application runs at
    # start-up; when it asks to quit, the application ends after starting.
    # Every line runs or is refused with a message: a line whose method
    # answers a plain number, and one the receiver does not know, leave the
    # rest of the file and the start-up running.
    cases = [("qor size;\nqor quit;\n", None),
             ("qor db.log 1;\nqor test_nosuchmessage 1;\nqor size;\nqor quit;\n", "test_nosuchmessage")]
    for text, refused in cases:
        with tempfile.TemporaryDirectory(prefix="qor-init-") as folder:
            app = os.path.join(folder, "Qor")
            shutil.copy2(qor, app)
            info = os.path.join(os.path.dirname(qor), "Info.json")
            if os.path.exists(info):
                shutil.copy2(info, folder)
            for sub in ("init", "interfaces", "extensions"):
                os.mkdir(os.path.join(folder, sub))
            with open(os.path.join(folder, "init", "quit.txt"), "w") as f:
                f.write(text)
            code, out = run(app, [])
        lines = out.splitlines()
        problems = []
        if code != 0:
            problems.append("exit status %d" % code)
        if "startup call: eventcontext_end" not in lines or not any(l.endswith("symbols in memory") for l in lines):
            problems.append("the start-up or the file did not run to its end")
        if refused and not any(refused in l and "doesn't understand" in l for l in lines):
            problems.append("no message refusing %s" % refused)
        if problems:
            print(out)
            print("%r: %s" % (text, ", ".join(problems)))
            return 1
    return 0


def check_prefs(qor):
    # A seeded preference file read back by Python's json after a run.
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-prefs-") as home:
        folder = os.path.join(home, ".config", "Qor")
        os.makedirs(folder)
        path = os.path.join(folder, "qorpreferences.qorpref")
        with open(path, "w") as f:
            json.dump({"preferences": {"test_unknown": [1, 2, 3], "setmixerasyncmode": 1,
                                       "seteventinterval": -5, "setsleep": 3, "export_dpi": 150,
                                       "remote_contentlimit": 1000,
                                       "explorer_rect": [30.7, 40.2, 500, 350], "explorer_tab": 2,
                                       "explorer_iconwidth": 70, "explorer_hideaftercreate": 0,
                                       "explorer_listexamples": 1}}, f)
        before = os.stat(path).st_ino
        code, out = run(qor, [quitting_script(home, ["qor dumpkinds;"])], home=home)
        if code != 0:
            problems.append("exit status %d" % code)
        with open(path) as f:
            data = json.load(f)
        prefs = data.get("preferences", {})
        if list(data.keys()) != ["preferences"]:
            problems.append("top-level keys %r" % list(data.keys()))
        if prefs.get("test_unknown") != [1, 2, 3]:
            problems.append("unknown key %r" % prefs.get("test_unknown"))
        for gone in ("setmixerasyncmode", "setsleep"):
            if gone in prefs:
                problems.append("%s written" % gone)
        if prefs.get("seteventinterval") != 1:
            problems.append("seteventinterval %r" % prefs.get("seteventinterval"))
        for key in FONT_PREFERENCES:
            if prefs.get(key) not in installed_families():
                problems.append("%s %r is not installed" % (key, prefs.get(key)))
        wanted = {"export_dpi": 150, "gridsizedefault": [15, 15], "overdrive": 0,
                  "setslop": 25, "autofixwidth": 1, "patchline_curved": 1, "remote_contentlimit": 1000,
                  "remote_anyaddress": 0,
                  "remote_allowedclasses": ["dictionary", "atomarray", "string", "remoteqorpathsync"],
                  "collectiveexternals": 0, "jed_fontsize": 12,
                  # the explorer's seeded values read and written again (the rectangle in whole
                  # numbers), the others at their defaults
                  "explorer_rect": [30, 40, 500, 350], "explorer_tab": 2, "explorer_iconwidth": 70,
                  "explorer_hideaftercreate": 0, "explorer_listexamples": 1, "explorer_iconheight": 56,
                  "explorer_movebelowtarget": 1, "explorer_createobjectbox": 0, "explorer_startup": 0}
        for key, value in wanted.items():
            if prefs.get(key) != value:
                problems.append("%s %r" % (key, prefs.get(key)))
        # 48 of the table (all but setsleep), those their owners define (the
        # cords' "patchline_curved", the view's "objectpalette_rect", the three
        # "remote_" settings, the collectives' "collectiveexternals", the clue window's five, the
        # drawer's three, the Qor Window's three, the text editor's "jed_fontname" and
        # "jed_fontsize", the watchpoints window's "tapwindow_rect", the object explorer's nine
        # "explorer_" values, the Inspector's "inspectorwindow_rect", "inspector_tab" and
        # "inspector_showattrs", the documentation window's five rectangles) and the unknown key
        if len(prefs) != 86:
            problems.append("%d entries" % len(prefs))
        if os.stat(path).st_ino == before:
            problems.append("the file was not renamed into place")
        left = [n for n in os.listdir(folder) if n.startswith(".")]
        if left:
            problems.append("temporary files left: %r" % left)
        lines = out.splitlines()
        for line in ("current kind mappings:", " suff_.qorpat/type_JSON -> patcher",
                     " suff_.qorref.xml/type_TEXT -> reffile"):
            if line not in lines:
                problems.append("no line %r" % line)
        # A file that is not JSON: the defaults, and a valid file written.
        with open(path, "w") as f:
            f.write("not a preference file {")
        code, out = run(qor, [quitting_script(home, [])], home=home)
        with open(path) as f:
            try:
                again = json.load(f).get("preferences", {})
            except ValueError:
                again = {}
        if code != 0 or again.get("export_dpi") != 72 or "test_unknown" in again:
            problems.append("after a bad file: exit %d, %r" % (code, again.get("export_dpi")))
    if problems:
        print(out)
        print(", ".join(problems))
        return 1
    return 0


def check_defaults(qor):
    # Object Defaults from a definition file, changed by a skin loaded from a
    # message file; a run without a change leaves the settings file alone.
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-defaults-") as folder:
        app = os.path.join(folder, "Qor")
        shutil.copy2(qor, app)
        info = os.path.join(os.path.dirname(qor), "Info.json")
        if os.path.exists(info):
            shutil.copy2(info, folder)
        for sub in ("init", "interfaces", "extensions", "default-definitions", "default-settings"):
            os.mkdir(os.path.join(folder, sub))
        with open(os.path.join(folder, "default-definitions", "panels.json"), "w") as f:
            json.dump({"definitions": [{"class": "testpanel", "attr": "fill", "default": [0.1, 0.2, 0.3, 1.0],
                                        "label": "Fill", "style": "rgba"}]}, f)
        with open(os.path.join(folder, "default-settings", "dark.qordefaults"), "w") as f:
            json.dump({"defaults": {"testpanel_fill": [0, 0, 0, 1]}}, f)
        home = os.path.join(folder, "home")
        os.mkdir(home)
        settings = os.path.join(home, ".config", "Qor", "defaults.qordefaults")
        code, out = run(app, [quitting_script(folder, ["defs loadskin dark;", "defs dumpclass jpatcher nobox;"])],
                        home=home)
        if code != 0 or not os.path.exists(settings):
            problems.append("exit status %d, settings file %s" % (code, os.path.exists(settings)))
        else:
            with open(settings) as f:
                data = json.load(f)
            if data != {"defaults": {"testpanel_fill": [0, 0, 0, 1]}}:
                problems.append("settings file %r" % data)
            stamp = (os.stat(settings).st_ino, os.stat(settings).st_mtime_ns)
            code, again = run(app, [quitting_script(folder, [])], home=home)
            if code != 0 or (os.stat(settings).st_ino, os.stat(settings).st_mtime_ns) != stamp:
                problems.append("a run without a change touched the settings file")
        dump = os.path.join(folder, "default-definitions", "jpatcher.qordefines")
        if not os.path.exists(dump):
            problems.append("no dump")
        else:
            with open(dump) as f:
                entries = json.load(f)["definitions"]
            names = sorted(e["attr"] for e in entries)
            if "bgcolor" not in names or any(e["class"] != "jpatcher" for e in entries):
                problems.append("dump entries %r" % names)
            for e in entries:
                order = [k for k in ("default", "class", "attr", "label", "style", "enumvals") if k in e]
                if list(e.keys()) != order:
                    problems.append("dump keys %r" % list(e.keys()))
    if problems:
        print(out)
        print(", ".join(problems))
def box(ident, text, inlets, outlets):
    return {"box": {"qorclass": "newobj", "id": ident, "text": text, "numinlets": inlets,
                    "numoutlets": outlets, "patching_rect": [20, 20, 100, 22]}}


def line(source, outlet, destination):
    return {"patchline": {"source": [source, outlet], "destination": [destination, 0]}}


def check_bundle(qor, frameworks, bundles):
    # A copy of the application with the framework in "../Frameworks" and the
    # outside bundle "apiext" in its "extensions" folder runs a patcher that
    # bangs it once, prints what it sends and then quits.
    with tempfile.TemporaryDirectory(prefix="qor-bundle-") as folder:
        app_folder = os.path.join(folder, "app")
        os.mkdir(app_folder)
        app = os.path.join(app_folder, "Qor")
        shutil.copy2(qor, app)
        info = os.path.join(os.path.dirname(qor), "Info.json")
        if os.path.exists(info):
            shutil.copy2(info, app_folder)
        for sub in ("init", "interfaces", "extensions"):
            os.mkdir(os.path.join(app_folder, sub))
        shutil.copytree(os.path.join(bundles, "apiext.qvo"), os.path.join(app_folder, "extensions", "apiext.qvo"))
        shutil.copytree(frameworks, os.path.join(folder, "Frameworks"))
        patcher = {"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [
            box("obj-1", "loadbang", 1, 1), box("obj-2", "t 1 b", 1, 2), box("obj-3", "apiext", 1, 1),
            box("obj-4", "print apiext", 1, 0), box("obj-5", "if $i1 then send qor quit", 1, 0)],
            "lines": [line("obj-1", 0, "obj-2"), line("obj-2", 1, "obj-3"), line("obj-3", 0, "obj-4"),
                      line("obj-2", 0, "obj-5")]}}
        path = os.path.join(folder, "apiext.qorpat")
        with open(path, "w") as f:
            json.dump(patcher, f)
        code, out = run(app, [path])
    lines = out.splitlines()
    want = ["apiext floats 1.50 -2.125 0.001", "apiext arguments 1 2 3 4 5 6 7 8.5 nine", "apiext error 42",
            "apiext: answer 42 ok"]
    found = [next((i for i, l in enumerate(lines) if w in l), -1) for w in want]
    if code != 0 or -1 in found or found != sorted(found):
        print(out)
        print("exit status %d; expected, in order: %s" % (code, want))
        return 1
    return 0


def check_menubar(qor, example):
    # The example's menubar, made from its box's saved script, is installed
    # and then driven through the "menubar" receiver; its outlets are printed.
    code, out = run(qor, [example])
    want = ["application: 1", "file: 7", "window: 4"]
    got = [l for l in out.splitlines() if l in want]
    if code != 0 or got != want:
        print(out)
        print("exit status %d; expected, in order: %s" % (code, want))
        return 1
    return 0


def check_longtext(qor):
    # A patcher whose object box holds 1 MB of text opens, prints from the
    # box and quits within 2 s more than the same patcher with a short text.
    import time
    words = []
    size = 0
    while size < 1 << 20:
        words.append("w%d" % len(words))
        size += len(words[-1]) + 1
    elapsed = {}
    with tempfile.TemporaryDirectory(prefix="qor-longtext-") as folder:
        for name, args in (("short", "w0 w1"), ("long", " ".join(words))):
            long_box = box("obj-3", "print longbox " + args, 1, 0)
            long_box["box"]["patching_rect"] = [20, 60, 200, 22]
            patcher = {"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [
                box("obj-1", "loadbang", 1, 1), box("obj-2", "t 1 b", 1, 2), long_box,
                box("obj-4", "if $i1 then send qor quit", 1, 0)],
                "lines": [line("obj-1", 0, "obj-2"), line("obj-2", 1, "obj-3"), line("obj-2", 0, "obj-4")]}}
            path = os.path.join(folder, name + ".qorpat")
            with open(path, "w") as f:
                json.dump(patcher, f)
            started = time.monotonic()
            code, out = run(qor, [path])
            elapsed[name] = time.monotonic() - started
            if code != 0 or "longbox: bang" not in out.splitlines():
                print(out[-2000:])
                print("%s text: exit status %d; expected \"longbox: bang\"" % (name, code))
                return 1
    print("opened in %.2f s with a short text, %.2f s with 1 MB" % (elapsed["short"], elapsed["long"]))
    if elapsed["long"] - elapsed["short"] >= 2.0:
        print("a 1 MB object-box text takes %.2f s more to open" % (elapsed["long"] - elapsed["short"]))
        return 1
    return 0


def check_project(qor, root):
    # A project file named on the command line opens its top-level patcher,
    # which finds the project's own "adder" before the global one.
    with tempfile.TemporaryDirectory(prefix="qor-project-") as home:
        folder = os.path.join(home, "Documents", "P")
        os.makedirs(folder)
        examples = os.path.join(root, "examples", "headless")
        shutil.copy(os.path.join(examples, "abstraction.qorpat"), os.path.join(folder, "main.qorpat"))
        with open(os.path.join(examples, "adder.qorpat")) as f:
            adder = json.load(f)
        for box in adder["patcher"]["boxes"]:
            if box["box"].get("text") == "+ #1":
                box["box"]["text"] = "+ 1000"
        with open(os.path.join(folder, "adder.qorpat"), "w") as f:
            json.dump(adder, f)
        items = {"main.qorpat": {"kind": "patcher", "local": 1, "toplevel": 1},
                 "adder.qorpat": {"kind": "patcher", "local": 1}}
        with open(os.path.join(folder, "P.qorproj"), "w") as f:
            json.dump({"name": "P", "autoorganize": 0, "contents": {"patchers": items}}, f)
        code, out = run(qor, [os.path.join(folder, "P.qorproj")], home=home)
    if code != 0 or "sum: 1001" not in out.splitlines():
        print(out)
        print("exit status %d; expected the line 'sum: 1001'" % code)
        return 1
    return 0


def check_dialogpaths(qor):
    # "qordialogpaths.txt" is rewritten at shutdown with a line per existing
    # folder, quoted where needed, and a second run keeps it byte for byte.
    with tempfile.TemporaryDirectory(prefix="qor-dialogs-") as home:
        prefs = os.path.join(home, ".config", "Qor")
        blanks = os.path.join(home, "with blanks")
        plain = os.path.join(home, "plain")
        for folder in (prefs, blanks, plain):
            os.makedirs(folder, mode=0o700)
        os.chmod(os.path.join(home, ".config"), 0o700)
        paths = os.path.join(prefs, "qordialogpaths.txt")
        with open(paths, "w") as f:
            f.write('qor setdialogpath open "%s";\n' % blanks)
            f.write("qor setdialogpath longer %s;\n" % plain)
            f.write("qor setdialogpath gone %s;\n" % os.path.join(home, "missing"))
        os.chmod(paths, 0o600)
        # Folders are written as the system's full names, on the volume "Root".
        expected = 'qor setdialogpath open "Root:%s";\nqor setdialogpath long Root:%s;\n' % (blanks, plain)
        for attempt in (1, 2):
            code, out = run(qor, [quitting_script(home, [])], home=home)
            with open(paths) as f:
                text = f.read()
            if code != 0 or text != expected:
                print("run %d: exit %d, file:\n%s\nexpected:\n%s\n%s" % (attempt, code, text, expected, out))
                return 1
    return 0


def check_windowscript(qor):
    # A loaded document's thispatcher runs the window script that a message
    # file sends it: the queries answer out of its outlet into print, and the
    # X window of the document holds the canvas asked for.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    boxes = [("obj-1", "r winscript", 0, 1), ("obj-2", "thispatcher", 1, 2), ("obj-3", "print", 1, 0)]
    patcher = {"fileversion": 1, "rect": [100, 100, 480, 360],
               "boxes": [{"box": {"qorclass": "newobj", "id": i, "text": t, "numinlets": ni, "numoutlets": no,
                                  "patching_rect": [20, 20 + 40 * k, 120, 22]}}
                         for k, (i, t, ni, no) in enumerate(boxes)],
               "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                         {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}
    words = ["size 60 80 460 380", "flags nogrow", "exec", "getsize", "getflags", "gettitle"]
    # The mirror writes each line's text alone.
    want = ["window size 60 80 460 380", "window flags nogrow close zoom nofloat minimize",
            "window title"]
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        document = os.path.join(home, "winscript.qorpat")
        with open(document, "w") as f:
            json.dump({"patcher": patcher}, f)
        script = os.path.join(home, "run.txt")
        with open(script, "w") as f:
            f.write("qor setmirrortoconsole 1;\n" + "".join("winscript window %s;\n" % w for w in words))
        env = home_env(home)
        proc = subprocess.Popen([qor, document, script], env=env, stdout=subprocess.PIPE)
        # Without the answers the application would run on: stop it in time.
        stopper = threading.Timer(TIMEOUT, proc.kill)
        stopper.start()
        got = []
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if line.startswith("window "):
                got.append(line)
            if len(got) == len(want):
                break
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        proc.send_signal(signal.SIGTERM)
        proc.stdout.read()
        proc.wait(timeout=TIMEOUT)
        stopper.cancel()
    if got != want:
        print("answers: %s\nexpected: %s" % (got, want))
        return 1
    # A line such as: 0x200004 "winscript": ("Qor" "Qor")  400x326+60+54  +60+54
    found = re.search(r'"winscript":.*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', tree)
    if not found:
        print("no X window of the document:\n" + tree)
        return 1
    w, h, x, y = (int(v) for v in found.groups())
    if not (x == 60 and w == 400 and y <= 80 and y + h == 380):
        print("the X window %dx%d+%d+%d does not hold the canvas 400x300+60+80" % (w, h, x, y))
        return 1
    return 0


def check_closeshortcut(qor):
    # Ctrl+W typed into a document's window, with the canvas holding the
    # keyboard focus, runs the Close command of the window's menu bar: the
    # document closes, its closebang prints, and the application, left
    # without a window, quits.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    boxes = [("obj-1", "closebang", 0, 1), ("obj-2", "print closed", 1, 0), ("obj-3", "loadbang", 0, 1),
             ("obj-4", "print loaded", 1, 0)]
    patcher = {"fileversion": 1, "rect": [100, 100, 480, 360],
               "boxes": [{"box": {"qorclass": "newobj", "id": i, "text": t, "numinlets": ni, "numoutlets": no,
                                  "patching_rect": [20, 20 + 40 * k, 120, 22]}}
                         for k, (i, t, ni, no) in enumerate(boxes)],
               "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                         {"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]}
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        document = os.path.join(home, "closekey.qorpat")
        with open(document, "w") as f:
            json.dump({"patcher": patcher}, f)
        env = home_env(home)
        proc = subprocess.Popen([qor, document], env=env, stdout=subprocess.PIPE)
        stopper = threading.Timer(TIMEOUT, proc.kill)
        stopper.start()
        lines = []
        closed = False
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            lines.append(line)
            if line.startswith("print: loaded") or line.startswith("loaded: bang"):
                window = None
                for _ in range(100):
                    found = subprocess.run(["xdotool", "search", "--name", "^closekey"], capture_output=True,
                                           text=True).stdout.split()
                    if found:
                        window = found[0]
                        break
                    threading.Event().wait(0.1)
                if not window:
                    break
                subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
                threading.Event().wait(0.3)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], capture_output=True)
            if line.startswith("closed: bang"):
                closed = True
                break
        # With its last window gone the application quits by itself, as
        # Ctrl+Q would: no menu bar is left to reach it.
        proc.stdout.read()
        code = proc.wait(timeout=TIMEOUT)
        stopper.cancel()
    if not closed:
        print("\n".join(lines))
        print("Ctrl+W did not close the document (no closebang line)")
        return 1
    if code != 0:
        print("the application did not quit by itself when its last window closed (status %d)" % code)
        return 1
    return 0


def xwd_pixels(window):
    # The window's pixels as rows of (r, g, b), read from xwd's Z-pixmap of
    # 24 or 32 bits a pixel.
    data = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
    if len(data) < 100:
        return None
    h = struct.unpack(">25I", data[:100])
    size, width, height, order, bpp, stride, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        return None
    pixels = data[size + 12 * ncolors:]
    step = bpp // 8
    rows = []
    for y in range(height):
        line = pixels[y * stride:y * stride + step * width]
        values = [int.from_bytes(line[i:i + step], "little" if order == 0 else "big")
                  for i in range(0, len(line), step)]
        rows.append([((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in values])
    return rows


def text_pixels(rows, top, bottom):
    # Pixels of the band that stand out from their row's background colour:
    # the text drawn there.
    count = 0
    for row in rows[top:bottom]:
        background = max(set(row), key=row.count)
        count += sum(1 for p in row if sum(abs(p[i] - background[i]) for i in range(3)) > 96)
    return count


def shoot_document(qor, document, home, title):
    # Starts the application on the document, waits for its window, reads the
    # window's pixels once the first paint is done, then quits it in order.
    env = home_env(home)
    proc = subprocess.Popen([qor, document], env=env, stdout=subprocess.DEVNULL)
    rows = None
    try:
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title],
                                   capture_output=True, text=True).stdout.split()
            if found:
                threading.Event().wait(1.0)
                rows = xwd_pixels(found[0])
                break
            threading.Event().wait(0.1)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=TIMEOUT)
    return rows


def check_secondlaunch(qor):
    # A second launch after a quit, with the preference file the first wrote,
    # draws the window's title and menu labels as the first did; the file
    # names only installed fonts.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    patcher = {"fileversion": 1, "rect": [100, 100, 420, 260],
               "boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "print second launch",
                                  "numinlets": 1, "numoutlets": 0, "patching_rect": [20, 20, 140, 22]}}],
               "lines": []}
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        document = os.path.join(home, "relaunch.qorpat")
        with open(document, "w") as f:
            json.dump({"patcher": patcher}, f)
        first = shoot_document(qor, document, home, "relaunch")
        path = os.path.join(home, ".config", "Qor", "qorpreferences.qorpref")
        with open(path) as f:
            prefs = json.load(f).get("preferences", {})
        for key in FONT_PREFERENCES:
            if prefs.get(key) not in installed_families():
                problems.append("%s %r is not installed" % (key, prefs.get(key)))
        second = shoot_document(qor, document, home, "relaunch")
    if not first or not second:
        print("no window pixels (first %s, second %s)" % (bool(first), bool(second)))
        return 1
    if len(first) != len(second) or len(first[0]) != len(second[0]):
        problems.append("window sizes differ")
    else:
        # The title and the menu bar's labels.
        ink = text_pixels(first, 0, 48), text_pixels(second, 0, 48)
        if ink[0] < 100 or ink[1] < ink[0] * 0.7:
            problems.append("title and menu bar: %d text pixels at the first launch, %d at the second" % ink)
        apart = sum(1 for a, b in zip(first, second) for p, q in zip(a, b)
                    if max(abs(p[i] - q[i]) for i in range(3)) > 48)
        if apart > 0.02 * len(first) * len(first[0]):
            problems.append("%d pixels differ between the launches" % apart)
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def find_window(name, tries=200):
    for _ in range(tries):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        threading.Event().wait(0.1)
    return None


def check_relaunch(qor, message, title, key):
    # A run that opens a window by a message to the qor receiver and quits
    # with it open keeps its start-up preference on; the next start opens the
    # window itself.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        env = home_env(home)
        script = os.path.join(home, "show.txt")
        with open(script, "w") as f:
            f.write("qor %s;\n" % message)
        proc = subprocess.Popen([qor, script], env=env, stdout=subprocess.DEVNULL)
        try:
            if not find_window("^%s$" % title):
                problems.append("%s opened no window named %s" % (message, title))
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=TIMEOUT)
        path = os.path.join(home, ".config", "Qor", "qorpreferences.qorpref")
        with open(path) as f:
            prefs = json.load(f).get("preferences", {})
        if prefs.get(key) != 1:
            problems.append("%s %r after quitting with the window open" % (key, prefs.get(key)))
        proc = subprocess.Popen([qor], env=env, stdout=subprocess.DEVNULL)
        try:
            if not find_window("^%s$" % title):
                problems.append("the next start opened no %s window" % title)
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=TIMEOUT)
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def check_textfiles(qor):
    # Texts that are no patcher, named on the command line, open in text
    # editor windows; none of their lines runs as a message.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        env = home_env(home)
        files = {"script.js": "// a comment\nfunction bang() { post(1); }\n",
                 "notes.txt": "some notes;\nqor quit;\n"}
        for name, text in files.items():
            with open(os.path.join(home, name), "w") as f:
                f.write(text)
        proc = subprocess.Popen([qor] + [os.path.join(home, n) for n in files], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            for name in files:
                if not find_window("^%s$" % re.escape(name)):
                    problems.append("no text editor window named %s" % name)
        finally:
            proc.send_signal(signal.SIGTERM)
            out = proc.communicate(timeout=TIMEOUT)[0].decode("utf-8", "replace")
        if proc.returncode != 0:
            problems.append("exit status %d" % proc.returncode)
        ran = [l for l in out.splitlines() if "no such object" in l or "doesn't understand" in l]
        if ran:
            problems.append("lines ran as messages: %s" % ran)
    if problems:
        print(", ".join(problems))
        return 1
    return 0


def bar_grey(p):
    # The toolbar's background: a grey between the skin's light and dark ends.
    return max(p) - min(p) <= 12 and 140 <= p[0] <= 240


def check_toolbarstrip(qor):
    # A document showing toolbar "patchertoolbar" has its window grown by a
    # strip of bar background below a canvas of the same size as with the
    # toolbar off.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    shots = {}
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        for shown in (0, 1):
            title = "strip%d" % shown
            patcher = {"fileversion": 1, "rect": [100, 100, 500, 400], "toolbarid": "patchertoolbar",
                       "toolbarvisible": shown, "statusbarvisible": 0,
                       "boxes": [{"box": {"qorclass": "comment", "id": "obj-1", "text": "canvas",
                                          "numinlets": 1, "numoutlets": 0, "patching_rect": [20, 20, 100, 20]}}],
                       "lines": []}
            document = os.path.join(home, title + ".qorpat")
            with open(document, "w") as f:
                json.dump({"patcher": patcher}, f)
            shots[shown] = shoot_document(qor, document, home, title)
            if not shots[shown]:
                print("no window pixels of %s" % title)
                return 1
    off, on = shots[0], shots[1]
    if len(on) - len(off) != 26 or len(on[0]) != len(off[0]):
        print("window %dx%d with the toolbar, %dx%d without: expected 26 more rows"
              % (len(on[0]), len(on), len(off[0]), len(off)))
        return 1
    strip = [p for row in on[-26:] for p in row]
    grey = sum(1 for p in strip if bar_grey(p))
    if grey < 0.8 * len(strip):
        print("the bottom 26 rows are not bar background: %d of %d grey" % (grey, len(strip)))
        return 1
    # The canvas area above it is painted as without the toolbar.
    canvas_on, canvas_off = on[:len(off)], off
    differ = sum(1 for a, b in zip(canvas_on, canvas_off) for p, q in zip(a, b)
                 if max(abs(p[i] - q[i]) for i in range(3)) > 24)
    if differ > 0.02 * len(off) * len(off[0]):
        print("the canvas differs in %d pixels from the one without toolbar" % differ)
        return 1
    return 0


def check_projectwindow(qor):
    # A project file named on the command line shows its window "Project (P)":
    # a 300 by 500 canvas whose tree paints item rows, between the title bar
    # and the "projectwindow" toolbar strip.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        folder = os.path.join(home, "Documents", "P")
        os.makedirs(folder)
        patcher = {"fileversion": 1, "rect": [700, 100, 1000, 300], "boxes": [], "lines": []}
        with open(os.path.join(folder, "main.qorpat"), "w") as f:
            json.dump({"patcher": patcher}, f)
        items = {"main.qorpat": {"kind": "patcher", "local": 1, "toplevel": 1}}
        with open(os.path.join(folder, "P.qorproj"), "w") as f:
            json.dump({"name": "P", "autoorganize": 0, "contents": {"patchers": items}}, f)
        rows = shoot_document(qor, os.path.join(folder, "P.qorproj"), home, r"Project \(P\)$")
    if not rows:
        print("no window named Project (P)")
        return 1
    height, width = len(rows), len(rows[0])
    bar = 26
    if width != 300 or height - 500 != 2 * bar:
        print("window %dx%d: expected 300 wide, a 500-high canvas between title and toolbar" % (width, height))
        return 1
    strip = [p for row in rows[-bar:] for p in row]
    grey = sum(1 for p in strip if bar_grey(p))
    if grey < 0.8 * len(strip):
        print("the bottom %d rows are not toolbar background: %d of %d grey" % (bar, grey, len(strip)))
        return 1
    # The first item row of the tree has the even rows' colour.
    item_rows = sum(1 for row in rows[bar:height - bar] if row[width // 2] == (243, 246, 249))
    if item_rows < 10:
        print("no item row of the tree painted (%d pixel rows of its colour)" % item_rows)
        return 1
    return 0


def check_scrollbars(qor):
    # A canvas whose box lies far outside the window shows the skin's grey
    # scroll bars along its right and bottom edges, not the toolkit's blue.
    if not os.environ.get("DISPLAY"):
        print("needs a display")
        return 1
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        patcher = {"fileversion": 1, "rect": [100, 100, 500, 400],
                   "boxes": [{"box": {"qorclass": "comment", "id": "obj-1", "text": "far",
                                      "numinlets": 1, "numoutlets": 0, "patching_rect": [1500, 1500, 60, 20]}}],
                   "lines": []}
        document = os.path.join(home, "overflow.qorpat")
        with open(document, "w") as f:
            json.dump({"patcher": patcher}, f)
        rows = shoot_document(qor, document, home, "overflow")
    if not rows:
        print("no window pixels")
        return 1
    height, width = len(rows), len(rows[0])
    # The right 15 columns below the title and menu bars, and the bottom 15 rows.
    edge = [p for row in rows[60:height - 20] for p in row[width - 15:]]
    edge += [p for row in rows[height - 15:] for p in row[:width - 20]]
    blue = sum(1 for p in edge if p[2] - max(p[0], p[1]) > 30)
    thumb = sum(1 for p in edge if max(p) - min(p) <= 12 and 60 <= p[0] <= 215)
    if blue or thumb < 40:
        print("scroll bar edges: %d bluish pixels, %d grey thumb pixels of %d" % (blue, thumb, len(edge)))
        return 1
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "scrollbars":
        return check_scrollbars(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "projectwindow":
        return check_projectwindow(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "toolbarstrip":
        return check_toolbarstrip(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "dialogpaths":
        return check_dialogpaths(sys.argv[2])
    if len(sys.argv) >= 5 and sys.argv[1] == "bundle":
        return check_bundle(sys.argv[2], sys.argv[3], sys.argv[4])
    if len(sys.argv) >= 5 and sys.argv[1] == "startup":
        return check_startup(sys.argv[2], sys.argv[3], sys.argv[4])
    if len(sys.argv) >= 4 and sys.argv[1] == "args":
        return check_args(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 3 and sys.argv[1] == "initquit":
        return check_initquit(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "signal":
        return check_signal(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "prefs":
        return check_prefs(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "defaults":
        return check_defaults(sys.argv[2])
    if len(sys.argv) >= 4 and sys.argv[1] == "windowexamples":
        return check_windowexamples(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 4 and sys.argv[1] == "menubar":
        return check_menubar(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 3 and sys.argv[1] == "longtext":
        return check_longtext(sys.argv[2])
    if len(sys.argv) >= 4 and sys.argv[1] == "project":
        return check_project(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 3 and sys.argv[1] == "windowscript":
        return check_windowscript(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "closeshortcut":
        return check_closeshortcut(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "secondlaunch":
        return check_secondlaunch(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "cluerelaunch":
        return check_relaunch(sys.argv[2], "showclue", "Clue", "cluewindow_startup")
    if len(sys.argv) >= 3 and sys.argv[1] == "consolerelaunch":
        return check_relaunch(sys.argv[2], "qorwindow", "Qor", "qoratstartup")
    if len(sys.argv) >= 3 and sys.argv[1] == "textfiles":
        return check_textfiles(sys.argv[2])
    if len(sys.argv) >= 3 and sys.argv[1] == "pqdv":
        return check_pqdv(sys.argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
