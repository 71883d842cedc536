#!/usr/bin/env python3
"""The call checker against its probe files: each probe in
tests/fixtures/calls names on its first line the fault the checker must
report in it ("// expect: nothing" for one it must pass), and the checker,
run over the tree with every probe, reports nothing anywhere else.

Usage: call_probes_check.py REPO_ROOT
"""
import os
import subprocess
import sys


def main(root):
    probes_dir = os.path.join(root, "tests", "fixtures", "calls")
    probes = sorted(os.path.join(probes_dir, f) for f in os.listdir(probes_dir) if f.endswith(".cpp"))
    expected = {}
    for p in probes:
        first = open(p, encoding="utf-8").readline()
        expected[os.path.relpath(p, root)] = first.split("expect:", 1)[1].strip()
    run = subprocess.run([sys.executable, os.path.join(root, "scripts", "check_calls.py"), root] + probes,
                         capture_output=True, text=True)
    faults = [line for line in run.stdout.splitlines() if not line.startswith("check_calls:")]
    failures = []
    if run.returncode != 1:
        failures.append("the checker exited %d, not 1" % run.returncode)
    for path, message in expected.items():
        found = [f for f in faults if f.startswith(path + ":")]
        if message == "nothing":
            failures += ["unexpected: " + f for f in found]
        elif not any(message in f for f in found):
            failures.append("%s: no fault %r (got %s)" % (path, message, found or "none"))
    failures += ["outside the probes: " + f for f in faults if f.split(":", 1)[0] not in expected]
    for f in failures:
        print(f)
    print("call probes: %d probes, %d failures" % (len(probes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
