"""Checks the resampler against a numpy transcription of its two passes (all
seven filters, tiny sources, strong reductions and enlargements) and the
stroke curves against scipy's BSpline. Usage: sketch_check.py SKETCH_TOOL"""
import math
import subprocess
import sys

import numpy as np
from scipy.interpolate import BSpline

TOOL = sys.argv[1]


def sinc(x):
    return 1.0 if x == 0 else math.sin(math.pi * x) / (math.pi * x)


def mitchell(x):
    x = abs(x)
    if x < 1:
        return (7 * x**3 - 12 * x * x + 16 / 3) / 6
    if x < 2:
        return (-7 / 3 * x**3 + 12 * x * x - 20 * x + 32 / 3) / 6
    return 0.0


FILTERS = {
    "filter": (lambda x: (2 * abs(x) - 3) * x * x + 1 if abs(x) < 1 else 0.0, 1.0),
    "box": (lambda x: 1.0 if -0.5 < x <= 0.5 else 0.0, 0.5),
    "triangle": (lambda x: 1 - abs(x) if abs(x) < 1 else 0.0, 1.0),
    "bell": (lambda x: 0.75 - x * x if abs(x) < 0.5 else (0.5 * (abs(x) - 1.5) ** 2 if abs(x) < 1.5 else 0.0), 1.5),
    "bspline": (lambda x: 0.5 * abs(x) ** 3 - x * x + 0.6666666666666666 if abs(x) < 1
                else ((2 - abs(x)) ** 3 * 0.16666666666666666 if abs(x) < 2 else 0.0), 2.0),
    "mitchell": (mitchell, 2.0),
    "lanczos3": (lambda x: sinc(abs(x)) * sinc(abs(x) / 3) if abs(x) < 3 else 0.0, 3.0),
}


def weights(dst, src, fn, support):
    """The contributor matrix (dst x src): mirrored edges, then clamped."""
    s = 1.0 if dst <= 1 or src <= 1 else (dst - 1) / (src - 1)
    w = support if s >= 1 else support / s
    m = np.zeros((dst, src))
    for i in range(dst):
        c = i / s
        for j in range(math.ceil(c - w), math.floor(c + w) + 1):
            wt = fn(c - j) if s >= 1 else fn((c - j) * s) * s
            k = -j if j < 0 else (j if j < src else 2 * src - 1 - j)
            m[i, min(max(k, 0), src - 1)] += wt
    return m


def reference(img, dw, dh, name):
    fn, support = FILTERS[name]
    sh, sw, _ = img.shape
    cols = weights(dw, sw, fn, support)
    rows = weights(dh, sh, fn, support)
    mid = np.einsum("ij,yjc->yic", cols, img.astype(np.float64)).astype(np.float32)
    out = np.einsum("ij,jxc->ixc", rows, mid.astype(np.float64))
    res = np.floor(out + 0.5)
    res[out <= -0.5] = 0
    res[out >= 254.5] = 255
    return np.clip(res, 0, 255).astype(np.uint8)


def run_bitwrap(img, dw, dh, name):
    sh, sw, _ = img.shape
    p = subprocess.run([TOOL, "bitwrap", name, str(sw), str(sh), str(dw), str(dh)],
                       input=img.tobytes(), capture_output=True, check=True)
    return np.frombuffer(p.stdout, dtype=np.uint8).reshape(dh, dw, 4)


def check_bitwrap():
    rng = np.random.default_rng(44)
    sizes = [(1, 1, 7, 7), (2, 3, 9, 1), (3, 3, 1, 50), (5, 4, 5, 4), (64, 48, 3, 2),
             (40, 40, 13, 17), (9, 7, 31, 29), (2, 2, 3, 2), (100, 3, 4, 6)]
    failures = 0
    for name in FILTERS:
        for sw, sh, dw, dh in sizes:
            img = rng.integers(0, 256, size=(sh, sw, 4), dtype=np.uint8)
            got = run_bitwrap(img, dw, dh, name).astype(int)
            want = reference(img, dw, dh, name).astype(int)
            # Sums in a different order may round a half differently.
            if np.abs(got - want).max() > 1:
                failures += 1
                print(f"bitwrap {name} {sw}x{sh} -> {dw}x{dh}: off by {np.abs(got - want).max()}")
    # Same size with the triangle filter reproduces the source.
    img = rng.integers(0, 256, size=(10, 10, 4), dtype=np.uint8)
    if not np.array_equal(run_bitwrap(img, 10, 10, "triangle"), img):
        failures += 1
        print("triangle 10x10 is not the identity")
    return failures


def check_splines():
    failures = 0
    rng = np.random.default_rng(7)
    for k in (1, 2, 3, 5):
        for P in (2, 3, 5, 9):
            if P < 2:
                continue
            values = rng.uniform(-2, 2, size=P)
            R = 6
            out = subprocess.run([TOOL, "spline", str(k), "0", str(R)] + [repr(v) for v in values],
                                 capture_output=True, text=True, check=True).stdout.split()
            got = np.array([float(v) for v in out])
            c = np.concatenate([values, np.repeat(values[-1], k - 1)])
            t = np.concatenate([np.zeros(k + 1), np.arange(1, P - 1), np.repeat(float(P - 1), k + 1)])
            spline = BSpline(t, c, k)
            u = np.concatenate([np.linspace(i, i + 1, R + 1) for i in range(P - 1)])
            want = spline(u)
            if len(got) != len(want) or np.abs(got - want).max() > 1e-9:
                failures += 1
                print(f"open spline k={k} P={P}: {got} vs {want}")
            out = subprocess.run([TOOL, "spline", str(k), "1", str(R)] + [repr(v) for v in values],
                                 capture_output=True, text=True, check=True).stdout.split()
            got = np.array([float(v) for v in out])
            c = np.array([values[j % P] for j in range(P + k)])
            t = np.arange(-1.0, P + 2 * k)
            spline = BSpline(t, c, k)
            u = np.concatenate([np.linspace(k - 1 + i, k + i, R + 1) for i in range(P)])
            want = spline(u)
            if len(got) != P * (R + 1) or np.abs(got - want).max() > 1e-9 or abs(got[0] - got[-1]) > 1e-9:
                failures += 1
                print(f"closed spline k={k} P={P}: {got} vs {want}")
    return failures


if __name__ == "__main__":
    bad = check_bitwrap() + check_splines()
    print("failures:", bad)
    sys.exit(1 if bad else 0)
