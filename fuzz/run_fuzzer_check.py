#!/usr/bin/env python3
"""run_fuzzer.sh's report of a run, from stand-in fuzz programs.

Usage: run_fuzzer_check.py RUN_FUZZER_SH

A program that prints libFuzzer's last line gets the edge line with its
edges at filing and their ratio, cut (never rounded up) to a tenth; a
target without edges at filing gets the line alone; a failed run passes
its status on and shows its log.
"""
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]
cases = [
    # (program name, edges, exit status, expected output)
    ("xml_fuzz", 1939, 0, "xml_fuzz: 1939 edges, 90 features in 7 runs (194 at filing: 9.9x)\n"),
    ("xml_fuzz", 1940, 0, "xml_fuzz: 1940 edges, 90 features in 7 runs (194 at filing: 10.0x)\n"),
    ("image_filedata_fuzz", 549, 0, "image_filedata_fuzz: 549 edges, 90 features in 7 runs (3 at filing: 183.0x)\n"),
    ("new_fuzz", 12, 0, "new_fuzz: 12 edges, 90 features in 7 runs\n"),
    ("xml_fuzz", 5, 3, "#7\tDONE   cov: 5 ft: 90 corp: 1/1b exec/s: 0 rss: 1Mb\n"),
]
failed = False
with tempfile.TemporaryDirectory() as tmp:
    for name, edges, status, expected in cases:
        program = os.path.join(tmp, name)
        with open(program, "w") as f:
            f.write(f'#!/bin/sh\nprintf "#7\\tDONE   cov: {edges} ft: 90 corp: 1/1b exec/s: 0 rss: 1Mb\\n"\nexit {status}\n')
        os.chmod(program, 0o755)
        log = os.path.join(tmp, name + ".log")
        run = subprocess.run(["sh", script, os.path.join(tmp, "found"), log, program],
                             capture_output=True, text=True)
        got = (run.returncode, run.stdout)
        if got != (status, expected):
            print(f"FAILED: {name} {edges} edges, status {status}: got {got!r}, expected {(status, expected)!r}")
            failed = True
        elif status == 0 and not open(log).read().endswith(expected):
            print(f"FAILED: {name}: the log does not end with the edge line")
            failed = True
sys.exit(1 if failed else 0)
