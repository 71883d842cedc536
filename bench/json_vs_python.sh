#!/usr/bin/env bash
# Times reading the same patcher-shaped JSON files (made by json_bench: about
# 10 MB and 424 KB) with the JSON reader and with Python's json.loads, and
# prints both sides' median and best wall times (the reader's per repetition,
# Python's per call) and best CPU times (the fairer figure on a loaded machine).
# The two sides take turns over several rounds, so that a machine whose speed
# drifts during the run slows both alike.
# Usage: json_vs_python.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-5}"
bench="$build/bench/json_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$root/bench" "$bench" "$work" "$rounds" <<'PY'
import gc, json, os, sys, time
sys.path.insert(0, sys.argv[1])
from rounds import bench_round, median, pin_to_one_cpu, times_ms
bench, work, rounds = sys.argv[2], sys.argv[3], int(sys.argv[4])
path, small = os.path.join(work, "patcher.json"), os.path.join(work, "small.json")
cpu = pin_to_one_cpu()
env = {"JSON_BENCH_FILE": path, "JSON_BENCH_SMALL_FILE": small}

def python_round(data, calls, wall, cpu):
    for _ in range(calls):
        gc.collect()
        t, c = time.perf_counter(), time.process_time()
        value = json.loads(data)
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - t)
        del value

reports, py = [], {path: ([], []), small: ([], [])}
for i in range(rounds):
    reports += bench_round(bench, work, i, "BM_JsonRead$|BM_JsonReadSmall$|BM_JsonWrite$", env)
    for name, calls in ((path, 3), (small, 20)):
        python_round(open(name, "rb").read(), calls, *py[name])

def summary(wall, cpu):
    return median(wall), min(wall), min(cpu)

for name, run in ((path, "BM_JsonRead"), (small, "BM_JsonReadSmall")):
    mb = os.path.getsize(name) / 1e6
    ours = summary(times_ms(reports, run), times_ms(reports, run, "cpu_time"))
    theirs = summary(*([t * 1000 for t in times] for times in py[name]))
    print("file: %.3f MB (%s), %d rounds on processor %d" % (mb, os.path.basename(name), rounds, cpu))
    for who, (mid, best, best_cpu) in (("jsonreader:       ", ours), ("python json.loads:", theirs)):
        print("  %s median %8.2f ms, best %8.2f ms  %7.1f MB/s  (best CPU %.2f ms)" % (who, mid, best, mb / best * 1000, best_cpu))
    print("  reader speed-up over python: %.2fx best, %.2fx median (best CPU: %.2fx)" %
          (theirs[1] / ours[1], theirs[0] / ours[0], theirs[2] / ours[2]))
write_ms = median(times_ms(reports, "BM_JsonWrite"))
mb = os.path.getsize(path) / 1e6
print("jsonwriter:        %8.1f ms  %7.1f MB/s" % (write_ms, mb / write_ms * 1000))
PY
