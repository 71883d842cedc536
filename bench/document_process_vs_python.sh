#!/usr/bin/env bash
# Times the headless application loading big5000 (5,000 object boxes, 10,000
# cords, bench/big_document.py) from its start to its load-bang's console line,
# less the same for the load-bang's road alone (a bare start-up), against
# Python's json.load of the same file, and the growth of the resident memory
# of both (at the console line; Python's around its load). The three take
# turns over several rounds on the same two processors (QOR_BENCH_CPUS, as
# "12,13"; else the last two allowed), so that the application's other
# threads do not take the main thread's; each figure is the best round.
# Usage: document_process_vs_python.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
qor="$build/app/Qor"
[ -x "$qor" ] || { echo "no $qor: build the application first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/big_document.py" "$work/big5000.qorpat"
python3 "$root/bench/big_document.py" "$work/bare.qorpat" --bare

python3 - "$root/bench" "$qor" "$work" "$rounds" <<'PY'
import os, subprocess, sys, time
qor, work, rounds = sys.argv[2], sys.argv[3], int(sys.argv[4])
big = os.path.join(work, "big5000.qorpat")
cpus = os.environ.get("QOR_BENCH_CPUS")
cpus = {int(c) for c in cpus.split(",")} if cpus else set(sorted(os.sched_getaffinity(0))[-2:])
os.sched_setaffinity(0, cpus)
env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
LINE = b"big5000: bang\n"

def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def qor_run(document):
    """Seconds from the start to the load-bang's line, and the resident KB then."""
    t = time.perf_counter()
    p = subprocess.Popen([qor, document], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                         cwd=work)
    seen, rss = None, 0
    for line in p.stdout:
        if line == LINE and seen is None:
            seen, rss = time.perf_counter() - t, rss_kb(p.pid)
    if p.wait() != 0 or seen is None:
        sys.exit("Qor on %s: exit %s, load-bang line %s" % (document, p.returncode, "seen" if seen else "missing"))
    return seen, rss

PYLOAD = r"""
import json, sys, time
def rss():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
before = rss()
t = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    value = json.load(f)
print(time.perf_counter() - t, rss() - before, len(value["patcher"]["boxes"]), len(value["patcher"]["lines"]))
"""

def python_run():
    out = subprocess.run([sys.executable, "-c", PYLOAD, big], check=True, capture_output=True, text=True).stdout
    seconds, kb, boxes, cords = out.split()
    return float(seconds), int(kb), int(boxes), int(cords)

bare_t, big_t, py_t, grow, py_grow = [], [], [], [], []
for _ in range(rounds):
    tb, rb = qor_run(os.path.join(work, "bare.qorpat"))
    tl, rl = qor_run(big)
    tp, kp, boxes, cords = python_run()
    bare_t.append(tb); big_t.append(tl); py_t.append(tp)
    grow.append(rl - rb); py_grow.append(kp)

if not boxes or not cords:
    sys.exit("the document holds no boxes or no cords")
load = (min(big_t) - min(bare_t)) * 1000
print("document: %.2f MB, %d boxes, %d cords; %d rounds on processors %s, best round"
      % (os.path.getsize(big) / 1e6, boxes, cords, rounds, ",".join(map(str, sorted(cpus)))))
print("bare start-up to the load-bang line:   %8.1f ms" % (min(bare_t) * 1000))
print("big5000 start-up to the load-bang line: %7.1f ms" % (min(big_t) * 1000))
print("big5000 load, less the bare start-up:  %8.1f ms" % load)
print("python json.load of the file:          %8.1f ms" % (min(py_t) * 1000))
print("process load over python: %.2fx (target at most 2x)" % (load / (min(py_t) * 1000)))
print("resident growth for big5000: %.1f MB (target at most 20 MB); python's json.load: %.1f MB"
      % (min(grow) / 1024, min(py_grow) / 1024))
PY
