#!/usr/bin/env python3
"""Runs the Qor application without a display and checks what it does.

Usage: app_check.py startup QOR EXPECTED_LINES EXAMPLE
       app_check.py pqdv QOR
       app_check.py args QOR SOURCE_ROOT
       app_check.py signal QOR
       app_check.py initquit QOR
       app_check.py bundle QOR FRAMEWORKS BUNDLES
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

TIMEOUT = 30


def run(qor, args, cwd=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    with tempfile.TemporaryDirectory(prefix="qor-app-home-") as home:
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        done = subprocess.run([qor] + args, env=env, cwd=cwd, capture_output=True, timeout=TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def check_startup(qor, expected_path, example):
    code, out = run(qor, [example])
    if code != 0:
        print(out)
        print("exit status %d" % code)
        return 1
    lines = out.splitlines()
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
    code, out = run(qor, [missing, "-psn_0_1234", '"examples/hello.txt"'], cwd=root)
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


def check_initquit(qor):
    # A message file in the "init" folder beside the application runs at
    # start-up; when it asks to quit, the application ends after starting.
    with tempfile.TemporaryDirectory(prefix="qor-init-") as folder:
        app = os.path.join(folder, "Qor")
        shutil.copy2(qor, app)
        info = os.path.join(os.path.dirname(qor), "Info.json")
        if os.path.exists(info):
            shutil.copy2(info, folder)
        for sub in ("init", "interfaces", "extensions"):
            os.mkdir(os.path.join(folder, sub))
        with open(os.path.join(folder, "init", "quit.txt"), "w") as f:
            f.write("qor size;\nqor quit;\n")
        code, out = run(app, [])
        lines = out.splitlines()
        if code != 0 or "startup call: eventcontext_end" not in lines or \
                not any(l.endswith("symbols in memory") for l in lines):
            print(out)
            print("exit status %d" % code)
            return 1
    return 0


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


def main():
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
    if len(sys.argv) >= 3 and sys.argv[1] == "pqdv":
        return check_pqdv(sys.argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
