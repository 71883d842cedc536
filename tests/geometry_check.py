#!/usr/bin/env python3
"""Checks geometry_tool from the outside: A* paths on random grids against a
Dijkstra search, the nearest box of a generated document, and grid snapping
against the rounding formula."""
import heapq
import json
import math
import os
import random
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
WALL = 100000
failures = []


def run(*args, stdin=None):
    out = subprocess.run([TOOL, *map(str, args)], input=stdin, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise RuntimeError(f"{args}: exit {out.returncode}: {out.stderr}")
    return out.stdout.strip().splitlines()[-1]


def steps(mode):
    four = [(0, -1), (1, 0), (0, 1), (-1, 0)]
    diag = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    return four if mode == 4 else four + diag


def step_cost(grid, w, h, a, b, goal):
    if b == goal:
        return 0
    dx, dy = abs(a[0] - b[0]), abs(a[1] - b[1])
    c = 14 * dx if dx == dy else 10 * (dx + dy)
    x, y = b
    if x < 0 or y < 0 or x >= w or y >= h or grid[y][x] == "#":
        c += WALL
    return c


def dijkstra(grid, w, h, start, goal, mode):
    best = {start: 0}
    heap = [(0, start)]
    while heap:
        g, cell = heapq.heappop(heap)
        if cell == goal:
            return g
        if g > best.get(cell, math.inf):
            continue
        for dx, dy in steps(mode):
            nxt = (cell[0] + dx, cell[1] + dy)
            # A margin of one cell around the grid is enough: outside is a wall.
            if not (-1 <= nxt[0] <= w and -1 <= nxt[1] <= h):
                continue
            ng = g + step_cost(grid, w, h, cell, nxt, goal)
            if ng < best.get(nxt, math.inf):
                best[nxt] = ng
                heapq.heappush(heap, (ng, nxt))
    return math.inf


def check_astar(rng, mode, trial):
    w, h = rng.randint(1, 14), rng.randint(1, 14)
    grid = [["#" if rng.random() < 0.3 else "." for _ in range(w)] for _ in range(h)]
    start = (rng.randrange(w), rng.randrange(h))
    goal = start if trial % 9 == 0 else (rng.randrange(w), rng.randrange(h))
    grid[start[1]][start[0]] = "."
    grid[goal[1]][goal[0]] = "."
    text = f"{w} {h} {start[0]} {start[1]} {goal[0]} {goal[1]}\n" + "\n".join("".join(r) for r in grid) + "\n"
    answer = run("astar", mode, stdin=text).split()
    where = f"astar {mode} trial {trial}: {w}x{h} {start}->{goal}"
    if answer[0] != "path":
        failures.append(f"{where}: {answer}")
        return
    cells = [tuple(map(int, c.split(","))) for c in answer[1:]]
    if cells[0] != start or cells[-1] != goal:
        failures.append(f"{where}: ends {cells[0]} {cells[-1]}")
        return
    if start == goal and len(cells) != 1:
        failures.append(f"{where}: start on the goal gives {len(cells)} cells")
    cost = 0
    for a, b in zip(cells, cells[1:]):
        if (b[0] - a[0], b[1] - a[1]) not in steps(mode):
            failures.append(f"{where}: {a} to {b} is no step")
            return
        cost += step_cost(grid, w, h, a, b, goal)
    optimum = dijkstra(grid, w, h, start, goal, mode)
    if optimum < WALL and cost >= WALL:
        failures.append(f"{where}: crosses a wall although a way round exists")
    if cost > optimum + (10 if mode == 4 else 14):
        failures.append(f"{where}: cost {cost}, optimum {optimum}")


def check_nearest(rng):
    boxes = []
    for i in range(200):
        boxes.append((f"obj-{i + 1}", rng.uniform(0, 2000), rng.uniform(0, 2000), rng.uniform(20, 120), 22.0))
    doc = {"patcher": {"fileversion": 1, "boxes": [
        {"box": {"qorclass": "geometry_check_box", "id": b[0], "patching_rect": list(b[1:])}} for b in boxes],
        "lines": []}}
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "near.qorpat")
        with open(path, "w") as f:
            json.dump(doc, f)
        # The box list holds the most recently made box first; the front box is the last.
        # An unknown class gives bogus boxes, which keep their rectangles as written.
        order = list(reversed(boxes))
        for trial in range(60):
            x, y = rng.uniform(-100, 2200), rng.uniform(-100, 2200)
            if trial % 3 == 0:  # a point inside some box
                b = rng.choice(boxes)
                x, y = b[1] + b[3] / 2, b[2] + b[4] / 2
            # Rectangles round-trip through single precision.
            rect = lambda b: [float(f"{v:.7g}") for v in b[1:]]
            under = [b for b in order if rect(b)[0] <= x < rect(b)[0] + rect(b)[2] and rect(b)[1] <= y < rect(b)[1] + rect(b)[3]]
            if under:
                expected = under[-1][0]
            else:
                best, expected = 1e10, "none"
                for b in order:
                    l, t, wd, ht = rect(b)
                    dx = 0 if l <= x <= l + wd else min(abs(x - l), abs(x - l - wd))
                    dy = 0 if t <= y <= t + ht else min(abs(y - t), abs(y - t - ht))
                    if dx * dx + dy * dy < best:
                        best, expected = dx * dx + dy * dy, b[0]
            got = run("nearest", path, repr(x), repr(y))
            if got != expected:
                failures.append(f"nearest ({x}, {y}): {got}, expected {expected}")


def check_snap(rng):
    for trial in range(80):
        gx, gy = rng.choice([2, 5, 15, 16]), rng.choice([3, 10, 15, 20])
        x, y = rng.uniform(-500, 500), rng.uniform(-500, 500)
        if trial % 4 == 0:
            x, y = gx * rng.randint(-20, 20) + gx / 2, gy * rng.randint(-20, 20) - gy / 2
        def formula(p, g):
            v = p + 0.5 * g if p > 0 else p - 0.5 * g
            return v - math.fmod(v, g)
        got = tuple(map(float, run("snap", gx, gy, repr(x), repr(y)).split()))
        expected = (formula(x, gx), formula(y, gy))
        if any(abs(a - b) > 1e-9 for a, b in zip(got, expected)):
            failures.append(f"snap {gx} {gy} {x} {y}: {got}, expected {expected}")


rng = random.Random(2026)
for mode in (4, 8):
    for trial in range(60):
        check_astar(rng, mode, trial)
check_nearest(rng)
check_snap(rng)
for f in failures[:20]:
    print("FAIL", f)
print(f"geometry_check: {len(failures)} failures")
sys.exit(1 if failures else 0)
