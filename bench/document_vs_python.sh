#!/usr/bin/env bash
# Times loading the 5,000-box, 10,000-cord document of document_bench
# headless (its text to load-bang done, and the JSON reading alone) against
# Python's json.load of the same file, side by side, and prints the times.
# Usage: document_vs_python.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/document_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

DOCUMENT_BENCH_FILE="$work/document.json" "$bench" \
  --benchmark_filter='BM_ReadDocumentJson$|BM_TextToLoadbangDone$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench.json" --benchmark_out_format=json > /dev/null

python3 - "$work/document.json" "$work/bench.json" <<'PY'
import gc, json, sys, time
path, report = sys.argv[1], sys.argv[2]
times = []
for _ in range(15):
    gc.collect()
    t = time.perf_counter()
    with open(path, "rb") as f:
        value = json.load(f)
    times.append(time.perf_counter() - t)
    del value
py_ms = sorted(times)[len(times) // 2] * 1000
runs = {b["run_name"]: b for b in json.load(open(report))["benchmarks"] if b.get("aggregate_name") == "median"}
def ms(b):
    return b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
load_ms, read_ms = ms(runs["BM_TextToLoadbangDone"]), ms(runs["BM_ReadDocumentJson"])
print("document: %.2f MB" % (len(open(path, "rb").read()) / 1e6))
print("headless load, text to load-bang done: %8.1f ms (median of 5)" % load_ms)
print("JSON reading alone:                    %8.1f ms (median of 5)" % read_ms)
print("python json.load of the file:          %8.1f ms (median of 15)" % py_ms)
print("headless load over python: %.2fx (target at most 2x)" % (load_ms / py_ms))
PY
