// A* on a 400 x 400 grid with walls, four-way (as the cord router runs it),
// beside a plain Dijkstra search over the same costs; counters give the
// cells each one expanded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/astar.h"

#include "bench_check.h"

namespace {

// Times the library's A* search and a hand-written Dijkstra search on one shared grid, so that
// their times and expanded cells can be compared. The grid is built once from a fixed seed, and
// both searches read it through wall_at. A* gets its costs from a small owner object whose
// movementcost method adds the wall price and counts its calls, while Dijkstra works out the same
// price inline. Walls are dear but not closed, so a route always exists.
constexpr int k_side = 400;
// An open step costs 10 in the Dijkstra search and a wall step 100010, so a detour of up to 10,000
// extra steps is no dearer than crossing one wall cell.
constexpr t_qor_int k_wall = 100000;

struct grid_owner {
  t_object ob;
  const std::vector<char> *walls;
  uint64_t steps;
};

// Everything outside the grid counts as wall. The range tests come first and guard the index; cell
// (3, 2) is entry 2 * 400 + 3 = 803.
bool wall_at(const std::vector<char> &walls, t_qor_int x, t_qor_int y) {
  return x < 0 || y < 0 || x >= k_side || y >= k_side || walls[(size_t)(y * k_side + x)];
}

t_qor_int grid_cost(t_astar *a, t_astarnode *from, t_qor_int x, t_qor_int y, t_qor_int d) {
  auto *o = (grid_owner *)a->a_owner;
  o->steps++;
  return astar_movementcost(a, from, x, y, d) + (wall_at(*o->walls, x, y) ? k_wall : 0);
}

// Vertical walls every 20 columns with one random gap each, plus scattered blocks.
const std::vector<char> &walls() {
  static std::vector<char> w = [] {
    std::vector<char> g((size_t)k_side * k_side, 0);
    std::mt19937 rng(11);
    for (int x = 20; x < k_side - 1; x += 20) {
      // Rows within two of gap stay open, which makes five cells, or three when gap is 0 and the
      // edge cuts it short.
      int gap = (int)(rng() % k_side);
      for (int y = 0; y < k_side; y++)
        if (std::abs(y - gap) > 2) g[(size_t)(y * k_side + x)] = 1;
    }
    // Makes 8,000 draws that may repeat, or land in a gap and block it.
    for (int i = 0; i < k_side * k_side / 20; i++) g[rng() % g.size()] = 1;
    g[0] = g[g.size() - 1] = 0;
    return g;
  }();
  return w;
}

t_class *owner_class() {
  static t_class *c = [] {
    obex_kernel_startup();
    t_class *k = class_new("astarbench_owner", nullptr, nullptr, sizeof(grid_owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(grid_cost), "movementcost", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

void BM_AStarFourWay(benchmark::State &state) {
  auto *o = (grid_owner *)object_alloc(owner_class());
  o->walls = &walls();
  t_astar *a = astar_new(&o->ob, 1500);
  a->a_fourway = 1;
  uint64_t expanded = 0;
  t_qor_int length = 0;
  for (auto _ : state) {
    o->steps = 0;
    t_qor_err err = astar_process(a, 0, 0, k_side - 1, k_side - 1);
    benchmark::DoNotOptimize(err);
    // Four cost calls count as one expanded cell, which relies on a_fourway: 4,000 calls give
    // 1,000 cells. The last iteration's figure is the one reported.
    expanded = o->steps / 4;
    t_qor_int *points = nullptr;
    astar_getpath(a, &length, &points);
    if (length) sysmem_freeptr(points);
  }
  state.counters["expanded"] = (double)expanded;
  bench_check::each(state, "path_cells", (double)length);
  // Freed before its owner, which it still points to through a_owner.
  object_free(a);
  object_free(o);
}
BENCHMARK(BM_AStarFourWay)->Unit(benchmark::kMillisecond);

// Dijkstra over the same grid and costs (the last step free), stopping at the goal.
void BM_PlainDijkstraFourWay(benchmark::State &state) {
  const std::vector<char> &w = walls();
  const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  // Adds a ring of cells round the grid, so side is 402 and the start (0, 0) becomes index 403.
  // The search may walk there at wall price.
  const int margin = 1, side = k_side + 2 * margin;
  uint64_t expanded = 0;
  for (auto _ : state) {
    std::vector<int64_t> best((size_t)side * side, INT64_MAX);
    std::vector<char> done((size_t)side * side, 0);
    using item = std::pair<int64_t, int>;
    std::priority_queue<item, std::vector<item>, std::greater<item>> open;
    const int start = margin * side + margin, goal = (k_side - 1 + margin) * side + (k_side - 1 + margin);
    best[(size_t)start] = 0;
    open.push({0, start});
    expanded = 0;
    while (!open.empty()) {
      auto [g, c] = open.top();
      open.pop();
      // A cheaper route pushes a second entry and leaves the old one queued; the old one is
      // dropped here.
      if (done[(size_t)c]) continue;
      done[(size_t)c] = 1;
      expanded++;
      // Stops when the goal is taken off the queue, not when it is first reached, because only
      // then is its cost final.
      if (c == goal) break;
      const int cx = c % side, cy = c / side;
      for (int d = 0; d < 4; d++) {
        const int nx = cx + dx[d], ny = cy + dy[d];
        if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
        const int n = ny * side + nx;
        const int64_t step = n == goal ? 0 : 10 + (wall_at(w, nx - margin, ny - margin) ? k_wall : 0);
        if (g + step < best[(size_t)n]) {
          best[(size_t)n] = g + step;
          open.push({g + step, n});
        }
      }
    }
    benchmark::DoNotOptimize(best[(size_t)goal]);
  }
  bench_check::each(state, "expanded", (double)expanded);
}
BENCHMARK(BM_PlainDijkstraFourWay)->Unit(benchmark::kMillisecond);

}  // namespace
