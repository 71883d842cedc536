#!/usr/bin/env python3
"""Asynchronous file requests against Python's own reading and writing.

Usage: asyncfile_check.py TOOL
"""
import os
import subprocess
import sys
import tempfile


def pattern(size):
    return bytes((i * 7 + 3) & 0xFF for i in range(size))


def main(tool):
    problems = []
    with tempfile.TemporaryDirectory(prefix="qor-asyncfile-check-") as folder:
        for size in (0, 1, 4093, 100000):
            target = os.path.join(folder, "written-%d.bin" % size)
            done = subprocess.run([tool, "write", target, str(size)], capture_output=True, timeout=60)
            if done.returncode != 0:
                problems.append("write %d: exit status %d %r" % (size, done.returncode, done.stderr))
                continue
            with open(target, "rb") as f:
                data = f.read()
            if data != pattern(size):
                problems.append("write %d: file holds %d bytes that differ from the pattern" % (size, len(data)))
        source = os.path.join(folder, "random.bin")
        original = os.urandom(50001)
        with open(source, "wb") as f:
            f.write(original)
        done = subprocess.run([tool, "read", source], capture_output=True, timeout=60)
        if done.returncode != 0 or done.stdout != original:
            problems.append("read: exit status %d, %d bytes back of %d" % (done.returncode, len(done.stdout),
                                                                           len(original)))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
