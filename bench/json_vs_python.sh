#!/usr/bin/env bash
# Times reading the same patcher-shaped JSON files (made by json_bench: about
# 10 MB and 424 KB) with the JSON reader and with Python's json.loads, and
# prints both times: the reader's median against Python's best wall time, and
# the best CPU time of each side (the fairer figure on a loaded machine).
# Usage: json_vs_python.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/json_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

JSON_BENCH_FILE="$work/patcher.json" JSON_BENCH_SMALL_FILE="$work/small.json" "$bench" \
  --benchmark_filter='BM_JsonRead$|BM_JsonReadSmall$|BM_JsonWrite$' \
  --benchmark_repetitions=7 \
  --benchmark_format=json --benchmark_out="$work/bench.json" --benchmark_out_format=json > /dev/null

python3 - "$work/patcher.json" "$work/small.json" "$work/bench.json" <<'PY'
import gc, json, sys, time
path, small, report = sys.argv[1], sys.argv[2], sys.argv[3]
def python_ms(data, rounds):
    wall, cpu = [], []
    for _ in range(rounds):
        gc.collect()
        t, c = time.perf_counter(), time.process_time()
        value = json.loads(data)
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - t)
        del value
    return min(wall) * 1000, min(cpu) * 1000
benchmarks = json.load(open(report))["benchmarks"]
runs = {b["run_name"]: b for b in benchmarks if b.get("aggregate_name") == "median"}
def ms(b, field="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[field] * scale
def best_cpu_ms(run):
    return min(ms(b, "cpu_time") for b in benchmarks if b["run_name"] == run and b.get("run_type") == "iteration")
for name, run, rounds in ((path, "BM_JsonRead", 7), (small, "BM_JsonReadSmall", 50)):
    data = open(name, "rb").read()
    (py_ms, py_cpu), read_ms, read_cpu = python_ms(data, rounds), ms(runs[run]), best_cpu_ms(run)
    mb = len(data) / 1e6
    print("file: %.3f MB (%s)" % (mb, name.rsplit("/", 1)[-1]))
    print("  jsonreader:        %8.2f ms  %7.1f MB/s  (best CPU %.2f ms)" % (read_ms, mb / read_ms * 1000, read_cpu))
    print("  python json.loads: %8.2f ms  %7.1f MB/s  (best CPU %.2f ms)" % (py_ms, mb / py_ms * 1000, py_cpu))
    print("  reader speed-up over python: %.2fx (best CPU: %.2fx)" % (py_ms / read_ms, py_cpu / read_cpu))
write_ms = ms(runs["BM_JsonWrite"])
mb = len(open(path, "rb").read()) / 1e6
print("jsonwriter:        %8.1f ms  %7.1f MB/s" % (write_ms, mb / write_ms * 1000))
PY
