// A* grid search: a binary heap of open cells (ties go to the latest
// insertion), and open and closed tables keyed by both coordinates.
#include "patcher/astar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"

// Cells to nodes in square tiles of 16 x 16 cells, so that a cell and its
// neighbours share a tile; the tiles are found by both tile coordinates.
class cell_table {
 public:
  cell_table() = default;
  cell_table(const cell_table &) = delete;
  cell_table &operator=(const cell_table &) = delete;
  ~cell_table() {
    for (tile *t : tiles_) delete t;
  }

  t_astarnode *get(t_qor_int x, t_qor_int y) const {
    const tile *t = find(key(x, y));
    return t ? t->cells[index(x, y)] : nullptr;
  }
  // The node of the cell, its tile made when missing.
  t_astarnode *&at(t_qor_int x, t_qor_int y) {
    const uint64_t k = key(x, y);
    tile *t = find(k);
    if (!t) t = add(k);
    return t->cells[index(x, y)];
  }
  template <class F>
  void each(F f) const {
    for (const tile *t : tiles_)
      for (t_astarnode *n : t->cells)
        if (n) f(n);
  }
  // Empties every cell; the tiles are kept for the next run.
  void clear() {
    for (tile *t : tiles_) std::fill(std::begin(t->cells), std::end(t->cells), nullptr);
  }

 private:
  static constexpr int k_shift = 4, k_side = 1 << k_shift;
  struct tile {
    uint64_t key;
    t_astarnode *cells[k_side * k_side] = {};
  };

  static uint64_t key(t_qor_int x, t_qor_int y) {
    const auto tx = (uint32_t)(int64_t)(x >> k_shift), ty = (uint32_t)(int64_t)(y >> k_shift);
    return ((uint64_t)tx << 32) | ty;
  }
  static size_t index(t_qor_int x, t_qor_int y) {
    return (size_t)(((uint64_t)y & (k_side - 1)) * k_side + ((uint64_t)x & (k_side - 1)));
  }
  static size_t hash(uint64_t k) {
    k *= 0x9E3779B97F4A7C15ull;
    return (size_t)(k ^ (k >> 29));
  }
  // The tile of a key: the last one found, else by open addressing over the tiles.
  tile *find(uint64_t k) const {
    if (last_ && last_->key == k) return last_;
    if (index_.empty()) return nullptr;
    for (size_t i = hash(k) & (index_.size() - 1);; i = (i + 1) & (index_.size() - 1)) {
      tile *t = index_[i];
      if (!t) return nullptr;
      if (t->key == k) return last_ = t;
    }
  }
  tile *add(uint64_t k) {
    auto *t = new tile;
    t->key = k;
    tiles_.push_back(t);
    if (tiles_.size() * 2 > index_.size()) {
      index_.assign(index_.empty() ? 64 : index_.size() * 2, nullptr);
      for (tile *u : tiles_) place(u);
    } else {
      place(t);
    }
    return last_ = t;
  }
  void place(tile *t) {
    size_t i = hash(t->key) & (index_.size() - 1);
    while (index_[i]) i = (i + 1) & (index_.size() - 1);
    index_[i] = t;
  }

  std::vector<tile *> tiles_;
  std::vector<tile *> index_;
  mutable tile *last_ = nullptr;
};

struct heap_entry {
  t_qor_int f, seq, x, y;
  t_astarnode *node;
};

// Heap order: lowest f on top; among equal f the latest insertion.
struct heap_after {
  bool operator()(const heap_entry &a, const heap_entry &b) const {
    return a.f != b.f ? a.f > b.f : a.seq < b.seq;
  }
};

// Nodes made by a run come from blocks the search owns; nodes made by
// astarnode_new are objects of their own.
struct node_pool {
  std::vector<t_astarnode *> blocks;
  size_t used = 0;  // nodes taken from the last block
  static constexpr size_t k_block = 4096;
};

struct astar_tables {
  std::vector<heap_entry> heap;
  cell_table cells;  // open or closed nodes, by n_where
  t_qor_int serial = 0;
  node_pool pool;
  t_astarnode prototype;  // header of a live node, copied into pooled ones
};

namespace {

t_class *s_astar = nullptr;
t_class *s_node = nullptr;

const t_qor_int k_dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const t_qor_int k_dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

bool pooled(const t_astarnode *n) { return n->n_where & 4; }
int where(const t_astarnode *n) { return n->n_where & 3; }
void set_where(t_astarnode *n, int w) { n->n_where = (char)((n->n_where & 4) | w); }

// Frees every node the tables hold and empties them; pooled blocks are kept.
void clear_tables(astar_tables *t) {
  t->cells.each([](t_astarnode *n) {
    if (!pooled(n)) object_free(n);
  });
  t->cells.clear();
  t->heap.clear();
  t->pool.used = 0;
  if (t->pool.blocks.size() > 1) {
    for (size_t i = 1; i < t->pool.blocks.size(); i++) sysmem_freeptr(t->pool.blocks[i]);
    t->pool.blocks.resize(1);
  }
}

void free_pool(astar_tables *t) {
  for (t_astarnode *b : t->pool.blocks) sysmem_freeptr(b);
  t->pool.blocks.clear();
  t->pool.used = 0;
}

// A zeroed node of the run, from the pool.
t_astarnode *pool_node(astar_tables *t) {
  node_pool &p = t->pool;
  if (p.blocks.empty() || p.used == node_pool::k_block) {
    auto *b = (t_astarnode *)sysmem_newptr((t_qor_size)(node_pool::k_block * sizeof(t_astarnode)));
    if (!b) return nullptr;
    p.blocks.push_back(b);
    p.used = 0;
  }
  t_astarnode *n = &p.blocks.back()[p.used++];
  *n = t->prototype;
  n->n_where = 4;
  return n;
}

// The octile estimate keeps eight-way paths shortest; four-way keeps the
// Manhattan estimate.
t_qor_int estimate(t_astar *a, t_qor_int x, t_qor_int y) {
  t_qor_int dx = std::labs(x - a->a_goalx), dy = std::labs(y - a->a_goaly);
  if (a->a_fourway) return 10 * (dx + dy);
  return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
}

}  // namespace

void astarnode_initclass(void) {
  if (s_node) return;
  t_class *c = class_new("astarnode", QOR_METHOD(astarnode_new), QOR_METHOD(astarnode_free), sizeof(t_astarnode),
                         nullptr, 0);
  class_register(gensym("nobox"), c);
  s_node = c;
}

void astar_initclass(void) {
  if (s_astar) return;
  t_class *c = class_new("astar", QOR_METHOD(astar_new), QOR_METHOD(astar_free), sizeof(t_astar), nullptr, A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_astar = c;
  astarnode_initclass();
}

t_astarnode *astarnode_new(void) {
  astarnode_initclass();
  auto *n = (t_astarnode *)object_alloc(s_node);
  if (!n) return nullptr;
  n->n_parent = nullptr;
  n->n_direction = n->n_x = n->n_y = n->n_f = n->n_g = n->n_h = n->n_seq = 0;
  n->n_where = 0;
  return n;
}

void astarnode_free(t_astarnode *) {}

void astarnode_neighborcoords(t_astarnode *node, t_qor_int direction, t_qor_int *x, t_qor_int *y) {
  if (!node) return;
  t_qor_int nx = node->n_x, ny = node->n_y;
  if (direction >= 0 && direction < 8) nx += k_dx[direction], ny += k_dy[direction];
  if (x) *x = nx;
  if (y) *y = ny;
}

t_qor_int astarnode_cmpfun(t_astarnode *a, t_astarnode *b) { return a->n_f <= b->n_f; }

t_astar *astar_new(t_object *owner, t_qor_int budget) {
  astar_initclass();
  auto *a = (t_astar *)object_alloc(s_astar);
  if (!a) return nullptr;
  a->a_owner = owner;
  a->a_tables = new (std::nothrow) astar_tables;
  a->a_reserved[0] = a->a_reserved[1] = 0;
  a->a_startx = a->a_starty = a->a_goalx = a->a_goaly = 0;
  a->a_fourway = 0;
  a->a_budget = budget;
  if (!a->a_tables) {
    object_free(a);
    return nullptr;
  }
  // The header every node of this class carries, for the pooled nodes.
  t_astarnode *model = astarnode_new();
  if (model) {
    a->a_tables->prototype = *model;
    object_free(model);
  }
  return a;
}

void astar_free(t_astar *a) {
  if (!a || !a->a_tables) return;
  clear_tables(a->a_tables);
  free_pool(a->a_tables);
  delete a->a_tables;
  a->a_tables = nullptr;
}

t_qor_int astar_getnodeid(t_qor_int x, t_qor_int y) {
  return (t_qor_int)(int32_t)(((uint32_t)y << 16) | ((uint32_t)x & 0xFFFFu));
}

t_qor_int astar_movementcost(t_astar *, t_astarnode *from, t_qor_int x, t_qor_int y, t_qor_int) {
  if (!from) return 0;
  t_qor_int dx = std::labs(from->n_x - x), dy = std::labs(from->n_y - y);
  return dx == dy ? 14 * dx : 10 * (dx + dy);
}

t_qor_int astar_heuristiccost(t_astar *a, t_qor_int x, t_qor_int y) { return a ? estimate(a, x, y) : 0; }

namespace {

t_astarnode *find(t_astar *a, t_qor_int x, t_qor_int y, int kind) {
  if (!a || !a->a_tables) return nullptr;
  t_astarnode *n = a->a_tables->cells.get(x, y);
  return n && where(n) == kind ? n : nullptr;
}

// Queues a node whose cell already maps to it.
void push_open(astar_tables *t, t_astarnode *node) {
  node->n_seq = ++t->serial;
  set_where(node, 1);
  t->heap.push_back({node->n_f, node->n_seq, node->n_x, node->n_y, node});
  std::push_heap(t->heap.begin(), t->heap.end(), heap_after());
}

// The run's own pop: its nodes all come from the pool and stay alive, so an
// entry is checked against its node without a table look-up.
t_astarnode *pop_run_node(astar_tables *t) {
  while (!t->heap.empty()) {
    std::pop_heap(t->heap.begin(), t->heap.end(), heap_after());
    const heap_entry e = t->heap.back();
    t->heap.pop_back();
    if (where(e.node) == 1 && e.node->n_seq == e.seq) return e.node;
  }
  return nullptr;
}

bool take_out(t_astar *a, t_astarnode *node, int kind) {
  if (!a || !a->a_tables || !node || a->a_tables->cells.get(node->n_x, node->n_y) != node || where(node) != kind)
    return false;
  a->a_tables->cells.at(node->n_x, node->n_y) = nullptr;
  set_where(node, 0);
  return true;
}

}  // namespace

t_qor_err astar_insertopennode(t_astar *a, t_astarnode *node) {
  if (!a || !a->a_tables || !node) return QOR_ERR_GENERIC;
  astar_tables *t = a->a_tables;
  t_astarnode *&slot = t->cells.at(node->n_x, node->n_y);
  if (slot && where(slot) == 2) return QOR_ERR_GENERIC;
  if (slot && slot != node) set_where(slot, 0);  // replaced in the open table
  slot = node;
  push_open(t, node);
  return QOR_ERR_NONE;
}

t_qor_err astar_insertclosednode(t_astar *a, t_astarnode *node) {
  if (!a || !a->a_tables || !node) return QOR_ERR_GENERIC;
  t_astarnode *&slot = a->a_tables->cells.at(node->n_x, node->n_y);
  if (slot && where(slot) == 1) return QOR_ERR_GENERIC;
  slot = node;
  set_where(node, 2);
  return QOR_ERR_NONE;
}

t_astarnode *astar_popnextopennode(t_astar *a) {
  if (!a || !a->a_tables) return nullptr;
  astar_tables *t = a->a_tables;
  while (!t->heap.empty()) {
    std::pop_heap(t->heap.begin(), t->heap.end(), heap_after());
    heap_entry e = t->heap.back();
    t->heap.pop_back();
    // Entries of nodes taken out or inserted again since are stale.
    t_astarnode *n = t->cells.get(e.x, e.y);
    if (n != e.node || where(n) != 1 || n->n_seq != e.seq) continue;
    t->cells.at(e.x, e.y) = nullptr;
    set_where(n, 0);
    return n;
  }
  return nullptr;
}

t_astarnode *astar_getopennode(t_astar *a, t_qor_int x, t_qor_int y) { return find(a, x, y, 1); }
t_astarnode *astar_getclosednode(t_astar *a, t_qor_int x, t_qor_int y) { return find(a, x, y, 2); }

t_qor_err astar_removeopennode(t_astar *a, t_astarnode *node) {
  take_out(a, node, 1);
  return QOR_ERR_NONE;
}

t_qor_err astar_removeclosednode(t_astar *a, t_astarnode *node) {
  take_out(a, node, 2);
  return QOR_ERR_NONE;
}

t_qor_err astar_process(t_astar *a, t_qor_int sx, t_qor_int sy, t_qor_int gx, t_qor_int gy) {
  if (!a || !a->a_tables) return QOR_ERR_GENERIC;
  clear_tables(a->a_tables);  // an earlier run's cells would answer a wrong path
  const double deadline = (double)(t_qor_int)systimer_gettime() + (double)a->a_budget;
  auto step = (t_astar_movementcost)(void (*)(void))(a->a_owner ? zgetfn(a->a_owner, gensym("movementcost")) : nullptr);
  auto guess = (t_astar_heuristiccost)(void (*)(void))(a->a_owner ? zgetfn(a->a_owner, gensym("heuristiccost")) : nullptr);
  if (!step) step = astar_movementcost;
  if (!guess) guess = astar_heuristiccost;
  static const t_qor_int k_all[8] = {0, 1, 2, 3, 4, 5, 6, 7}, k_four[4] = {1, 3, 5, 7};
  const t_qor_int *dirs = a->a_fourway ? k_four : k_all;
  const int ndirs = a->a_fourway ? 4 : 8;
  a->a_startx = sx, a->a_starty = sy, a->a_goalx = gx, a->a_goaly = gy;
  astar_tables *t = a->a_tables;
  t_astarnode *start = pool_node(t);
  if (!start) return QOR_ERR_GENERIC;
  start->n_x = sx, start->n_y = sy;
  t->cells.at(sx, sy) = start;
  push_open(t, start);
  // A popped node keeps its cell's slot: closing it only changes its mark.
  for (;;) {
    t_astarnode *node = pop_run_node(t);
    if (!node) return QOR_ERR_GENERIC;
    if (systimer_gettime() > deadline) {
      t->cells.at(node->n_x, node->n_y) = nullptr;
      set_where(node, 0);
      return QOR_ERR_GENERIC;
    }
    set_where(node, 2);
    if (node->n_x == gx && node->n_y == gy) return QOR_ERR_NONE;
    for (int i = 0; i < ndirs; i++) {
      const t_qor_int d = dirs[i];
      t_qor_int nx, ny;
      astarnode_neighborcoords(node, d, &nx, &ny);
      t_astarnode *next = t->cells.get(nx, ny);
      if (next && where(next) == 2) continue;
      const bool goal = nx == gx && ny == gy;
      t_qor_int g = node->n_g + (goal ? 0 : step(a, node, nx, ny, d));
      if (next) {
        if (g >= next->n_g) continue;
      } else if (!(next = pool_node(t))) {
        return QOR_ERR_GENERIC;
      } else {
        t->cells.at(nx, ny) = next;
      }
      next->n_g = g;
      next->n_h = guess(a, nx, ny);
      next->n_f = g + next->n_h;
      next->n_parent = node;
      next->n_direction = d;
      next->n_x = nx, next->n_y = ny;
      push_open(t, next);  // an open node is re-queued; its old entry goes stale
    }
  }
}

t_qor_err astar_getpath(t_astar *a, t_qor_int *count, t_qor_int **points) {
  if (!a || !count || !points) return QOR_ERR_GENERIC;
  *count = 0;
  t_astarnode *goal = astar_getclosednode(a, a->a_goalx, a->a_goaly);
  if (!goal) return QOR_ERR_NONE;
  t_qor_int n = 0;
  for (t_astarnode *p = goal; p; p = p->n_parent) n++;
  auto *out = (t_qor_int *)sysmem_newptr((t_qor_size)(2 * n * (t_qor_int)sizeof(t_qor_int)));
  if (!out) return QOR_ERR_GENERIC;
  t_qor_int i = n;
  for (t_astarnode *p = goal; p; p = p->n_parent) {
    --i;
    out[2 * i] = p->n_x;
    out[2 * i + 1] = p->n_y;
  }
  *count = n;
  *points = out;
  return QOR_ERR_NONE;
}
