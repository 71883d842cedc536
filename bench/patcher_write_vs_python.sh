#!/usr/bin/env bash
# Times writing the 5,000-box, 10,000-cord patcher of patcher_write_bench to
# JSON text against Python's json.dumps of the same document (read back from
# the text the writer made), side by side, and prints both times.
# Usage: patcher_write_vs_python.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/patcher_write_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

PATCHER_WRITE_BENCH_FILE="$work/patcher.json" "$bench" --benchmark_filter='BM_WritePatcherToJsonText$|BM_WritePatcherDictionaryToJsonText$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench.json" --benchmark_out_format=json > /dev/null

python3 - "$work/patcher.json" "$work/bench.json" <<'PY'
import gc, json, sys, time
path, report = sys.argv[1], sys.argv[2]
text = open(path, "rb").read()
document = json.loads(text)
def median_ms(**options):
    times = []
    for _ in range(7):
        gc.collect()
        t = time.process_time()
        out = json.dumps(document, **options)
        times.append(time.process_time() - t)
        del out
    return sorted(times)[len(times) // 2] * 1000
# indented like the writer's text, and Python's compact default
py_indent_ms = median_ms(indent="\t")
py_compact_ms = median_ms()
runs = {b["run_name"]: b for b in json.load(open(report))["benchmarks"] if b.get("aggregate_name") == "median"}
def ms(name):
    b = runs[name]
    return b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
write_ms = ms("BM_WritePatcherToJsonText")
text_ms = ms("BM_WritePatcherDictionaryToJsonText")
p = document["patcher"]
print("document: %d boxes, %d cords, %.2f MB" % (len(p["boxes"]), len(p["lines"]), len(text) / 1e6))
print("patcher writer to JSON text: %8.1f ms (CPU, median of 5)" % write_ms)
print("  its dictionary to text alone: %6.1f ms (CPU, median of 5)" % text_ms)
print("python json.dumps, indented:  %8.1f ms (CPU, median of 7)" % py_indent_ms)
print("python json.dumps, compact:   %8.1f ms (CPU, median of 7)" % py_compact_ms)
print("writer speed-up over python: %.2fx (indented), %.2fx (compact)" %
      (py_indent_ms / write_ms, py_compact_ms / write_ms))
print("text writer alone over python: %.2fx (indented), %.2fx (compact)" %
      (py_indent_ms / text_ms, py_compact_ms / text_ms))
PY
