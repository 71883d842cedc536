#!/usr/bin/env bash
# Times reading the same patcher-shaped JSON files (made by json_bench: about
# 10 MB and 424 KB) with the JSON reader and with Python's json.loads, and
# prints both times: the reader's median against Python's best wall time, and
# the best CPU time of each side (the fairer figure on a loaded machine).
# The two sides take turns over several rounds, so that a machine whose speed
# drifts during the run slows both alike.
# Usage: json_vs_python.sh [build-dir] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
bench="$build/bench/json_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$bench" "$work" "$rounds" <<'PY'
import gc, json, os, subprocess, sys, time
bench, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
path, small = os.path.join(work, "patcher.json"), os.path.join(work, "small.json")
env = dict(os.environ, JSON_BENCH_FILE=path, JSON_BENCH_SMALL_FILE=small)

def reader_round(i):
    out = os.path.join(work, "bench%d.json" % i)
    subprocess.run([bench, "--benchmark_filter=BM_JsonRead$|BM_JsonReadSmall$|BM_JsonWrite$",
                    "--benchmark_repetitions=5", "--benchmark_format=json",
                    "--benchmark_out=" + out, "--benchmark_out_format=json"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    return json.load(open(out))["benchmarks"]

def python_round(data, calls, wall, cpu):
    for _ in range(calls):
        gc.collect()
        t, c = time.perf_counter(), time.process_time()
        value = json.loads(data)
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - t)
        del value

def ms(b, field="real_time"):
    return b[field] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]

reports, py = [], {path: ([], []), small: ([], [])}
for i in range(rounds):
    reports += reader_round(i)
    for name, calls in ((path, 3), (small, 20)):
        python_round(open(name, "rb").read(), calls, *py[name])

def reader_ms(run):
    runs = [b for b in reports if b["run_name"] == run and b.get("run_type") == "iteration"]
    wall = sorted(ms(b) for b in runs)
    return wall[len(wall) // 2], min(ms(b, "cpu_time") for b in runs)

for name, run in ((path, "BM_JsonRead"), (small, "BM_JsonReadSmall")):
    mb = os.path.getsize(name) / 1e6
    (read_wall, read_cpu), (wall, cpu) = reader_ms(run), py[name]
    py_ms, py_cpu = min(wall) * 1000, min(cpu) * 1000
    print("file: %.3f MB (%s), %d rounds" % (mb, os.path.basename(name), rounds))
    print("  jsonreader:        %8.2f ms  %7.1f MB/s  (best CPU %.2f ms)" % (read_wall, mb / read_wall * 1000, read_cpu))
    print("  python json.loads: %8.2f ms  %7.1f MB/s  (best CPU %.2f ms)" % (py_ms, mb / py_ms * 1000, py_cpu))
    print("  reader speed-up over python: %.2fx (best CPU: %.2fx)" % (py_ms / read_wall, py_cpu / read_cpu))
write_ms, _ = reader_ms("BM_JsonWrite")
mb = os.path.getsize(path) / 1e6
print("jsonwriter:        %8.1f ms  %7.1f MB/s" % (write_ms, mb / write_ms * 1000))
PY
