#!/usr/bin/env python3
"""Runs Qor without a display on a document using one abstraction twice,
rewrites the abstraction while it runs and checks that both boxes reload
from the new version within 2 s.

Usage: patcher_reload_check.py QOR
"""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

START_LIMIT = 30.0
RELOAD_LIMIT = 2.0


def newobj(box_id, text, x):
    return {"box": {"qorclass": "newobj", "id": box_id, "text": text, "patching_rect": [x, 20, 80, 22]}}


def cord(src, dst):
    return {"patchline": {"source": [src, 0], "destination": [dst, 0]}}


def document(boxes, lines):
    return {"patcher": {"fileversion": 1, "boxes": boxes, "lines": lines}}


def abstraction(version):
    return document([newobj("obj-1", "loadbang", 20), newobj("obj-2", "print " + version, 120)],
                    [cord("obj-1", "obj-2")])


def write(path, doc):
    with open(path, "w") as f:
        json.dump(doc, f)


def wait_for(proc, wanted, count, limit, seen):
    """Reads lines until `wanted` appeared `count` times or `limit` seconds passed."""
    end = time.monotonic() + limit
    pending = b""
    while seen.count(wanted) < count:
        left = end - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([proc.stdout], [], [], left)
        if not ready:
            continue
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            return False
        pending += chunk
        *lines, pending = pending.split(b"\n")
        seen.extend(l.decode("utf-8", "replace") for l in lines)
    return True


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    qor = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="qor-reload-") as folder:
        abs_path = os.path.join(folder, "reloaded_abs.qorpat")
        top_path = os.path.join(folder, "reload_top.qorpat")
        write(abs_path, abstraction("v1"))
        write(top_path, document([newobj("obj-1", "reloaded_abs", 20), newobj("obj-2", "reloaded_abs", 200)], []))
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env["HOME"] = folder
        env["XDG_CONFIG_HOME"] = os.path.join(folder, ".config")
        proc = subprocess.Popen([qor, top_path], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seen = []
        try:
            if not wait_for(proc, "v1: bang", 2, START_LIMIT, seen):
                print("the two instances did not load:\n" + "\n".join(seen))
                return 1
            time.sleep(0.2)
            write(abs_path, abstraction("v2"))
            later = time.time() + 10
            os.utime(abs_path, (later, later))
            written = time.monotonic()
            if not wait_for(proc, "v2: bang", 2, RELOAD_LIMIT, seen):
                print("both instances did not reload within %.1f s:\n%s" % (RELOAD_LIMIT, "\n".join(seen)))
                return 1
            print("reloaded in %.2f s" % (time.monotonic() - written))
            wait_for(proc, "v2: bang", 3, 1.2, seen)
            if seen.count("v2: bang") != 2:
                print("the new version's load-bang line appeared %d times" % seen.count("v2: bang"))
                return 1
            return 0
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    sys.exit(main())
