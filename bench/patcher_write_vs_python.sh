#!/usr/bin/env bash
# Times writing the 5,000-box, 10,000-cord patcher of patcher_write_bench to
# JSON text against Python's json.dumps of the same document (read back from
# the text the writer made), side by side, and prints both times. The two
# sides take turns over several rounds, so that a machine whose speed drifts
# during the run slows both alike.
# Usage: patcher_write_vs_python.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
bench="$build/bench/patcher_write_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$root/bench" "$bench" "$work" "$rounds" <<'PY'
import gc, json, os, sys, time
sys.path.insert(0, sys.argv[1])
from rounds import bench_round, median, pin_to_one_cpu, times_ms
bench, work, rounds = sys.argv[2], sys.argv[3], int(sys.argv[4])
path = os.path.join(work, "patcher.json")
cpu = pin_to_one_cpu()

def python_round(document, times, **options):
    for _ in range(3):
        gc.collect()
        t = time.process_time()
        out = json.dumps(document, **options)
        times.append(time.process_time() - t)
        del out

reports, indented, compact, document = [], [], [], None
for i in range(rounds):
    reports += bench_round(bench, work, i, "BM_WritePatcherToJsonText$|BM_WritePatcherDictionaryToJsonText$",
                           {"PATCHER_WRITE_BENCH_FILE": path})
    if document is None:
        text = open(path, "rb").read()
        document = json.loads(text)
    # indented like the writer's text, and Python's compact default
    python_round(document, indented, indent="\t")
    python_round(document, compact)

def ms(name):
    return median(times_ms(reports, name, "cpu_time"))

write_ms, text_ms = ms("BM_WritePatcherToJsonText"), ms("BM_WritePatcherDictionaryToJsonText")
py_indent_ms, py_compact_ms = median(indented) * 1000, median(compact) * 1000
n, m = 5 * rounds, 3 * rounds
p = document["patcher"]
print("document: %d boxes, %d cords, %.2f MB, %d rounds on processor %d" % (len(p["boxes"]), len(p["lines"]), len(text) / 1e6, rounds, cpu))
print("patcher writer to JSON text: %8.1f ms (CPU, median of %d)" % (write_ms, n))
print("  its dictionary to text alone: %6.1f ms (CPU, median of %d)" % (text_ms, n))
print("python json.dumps, indented:  %8.1f ms (CPU, median of %d)" % (py_indent_ms, m))
print("python json.dumps, compact:   %8.1f ms (CPU, median of %d)" % (py_compact_ms, m))
print("writer speed-up over python: %.2fx (indented), %.2fx (compact)" %
      (py_indent_ms / write_ms, py_compact_ms / write_ms))
print("text writer alone over python: %.2fx (indented), %.2fx (compact)" %
      (py_indent_ms / text_ms, py_compact_ms / text_ms))
PY
