"""The side of a *_vs_python.sh benchmark run by one of our benchmark programs:
one round of the program's repetitions, and the times it reports; and the
one processor that both sides run on."""
import json
import os
import subprocess

_SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def pin_to_one_cpu():
    """Keeps this process and the programs it starts on one processor (that of
    QOR_BENCH_CPU, or the last one allowed): processors of a shared machine
    can differ in speed by half, so both sides of a ratio run on the same."""
    allowed = sorted(os.sched_getaffinity(0))
    cpu = int(os.environ.get("QOR_BENCH_CPU", allowed[-1]))
    os.sched_setaffinity(0, {cpu})
    return cpu


def bench_round(bench, work, i, pattern, env, repetitions=5):
    """Runs the benchmarks matching pattern once; their reports."""
    out = os.path.join(work, "bench%d.json" % i)
    subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_repetitions=%d" % repetitions,
                    "--benchmark_format=json", "--benchmark_out=" + out, "--benchmark_out_format=json"],
                   env=dict(os.environ, **env), check=True, stdout=subprocess.DEVNULL)
    return json.load(open(out))["benchmarks"]


def ms(report, field="real_time"):
    return report[field] * _SCALE[report["time_unit"]]


def times_ms(reports, name, field="real_time"):
    """Each repetition's time of the benchmark called name."""
    return [ms(b, field) for b in reports if b["run_name"] == name and b.get("run_type") == "iteration"]


def median(values):
    values = sorted(values)
    return values[len(values) // 2]
