#!/usr/bin/env bash
# Times parsing the same 10 MB XML file (made by xml_bench) into a tree with
# the XML reader and with Python's xml.etree.ElementTree.parse, side by side.
# Usage: xml_vs_python.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/xml_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

XML_BENCH_FILE="$work/doc.xml" "$bench" --benchmark_filter='BM_XmlParse' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench.json" --benchmark_out_format=json > /dev/null

python3 - "$work/doc.xml" "$work/bench.json" <<'PY'
import gc, json, sys, time
import xml.etree.ElementTree as ET
path, report = sys.argv[1], sys.argv[2]
times = []
for _ in range(5):
    gc.collect()
    t = time.perf_counter()
    tree = ET.parse(path)
    times.append(time.perf_counter() - t)
    del tree
py_ms = min(times) * 1000
b = [b for b in json.load(open(report))["benchmarks"]
     if b.get("aggregate_name") == "median" and b["run_name"].startswith("BM_XmlParse")][0]
ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
import os
mb = os.path.getsize(path) / 1e6
print("file: %.2f MB" % mb)
print("xmltree parse:       %8.1f ms  %7.1f MB/s" % (ms, mb / ms * 1000))
print("python ET.parse:     %8.1f ms  %7.1f MB/s" % (py_ms, mb / py_ms * 1000))
print("xmltree speed-up over python: %.2fx" % (py_ms / ms))
PY
