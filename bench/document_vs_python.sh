#!/usr/bin/env bash
# Times loading the 5,000-box, 10,000-cord document of document_bench
# headless (its text to load-bang done, and the JSON reading alone) against
# Python's json.load of the same file, side by side, and prints the times.
# The two sides take turns over several rounds, so that a machine whose speed
# drifts during the run slows both alike.
# Usage: document_vs_python.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
bench="$build/bench/document_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$root/bench" "$bench" "$work" "$rounds" <<'PY'
import gc, json, os, sys, time
sys.path.insert(0, sys.argv[1])
from rounds import bench_round, median, pin_to_one_cpu, times_ms
bench, work, rounds = sys.argv[2], sys.argv[3], int(sys.argv[4])
path = os.path.join(work, "document.json")
cpu = pin_to_one_cpu()

def python_round(times):
    for _ in range(5):
        gc.collect()
        t = time.perf_counter()
        with open(path, "rb") as f:
            value = json.load(f)
        times.append(time.perf_counter() - t)
        del value

reports, py = [], []
for i in range(rounds):
    reports += bench_round(bench, work, i, "BM_ReadDocumentJson$|BM_TextToLoadbangDone$", {"DOCUMENT_BENCH_FILE": path})
    python_round(py)

def ms(name):
    return median(times_ms(reports, name))

built = [b for b in reports if b["run_name"] == "BM_TextToLoadbangDone" and b.get("run_type") == "iteration"]
if any(b.get("error_occurred") for b in reports) or not built or not all(b.get("boxes") and b.get("cords") for b in built):
    sys.exit("document_bench made no boxes or no cords")

load_ms, read_ms, py_ms = ms("BM_TextToLoadbangDone"), ms("BM_ReadDocumentJson"), median(py) * 1000
n, m = 5 * rounds, 5 * rounds
print("document: %.2f MB, %d rounds on processor %d" % (os.path.getsize(path) / 1e6, rounds, cpu))
print("headless load, text to load-bang done: %8.1f ms (median of %d; %d boxes, %d cords built)"
      % (load_ms, n, built[0]["boxes"], built[0]["cords"]))
print("JSON reading alone:                    %8.1f ms (median of %d)" % (read_ms, n))
print("python json.load of the file:          %8.1f ms (median of %d)" % (py_ms, m))
print("headless load over python: %.2fx (target at most 2x)" % (load_ms / py_ms))
best_load, best_py = min(times_ms(reports, "BM_TextToLoadbangDone")), min(py) * 1000
print("best of each: load %.1f ms, python %.1f ms: %.2fx" % (best_load, best_py, best_load / best_py))
PY
