// The least of the grid search that cord routing needs: a sorted open set,
// open and closed tables by cell, owner costs, the four-way switch and the
// time budget.
#include "patcher/astar.h"

#include <stdlib.h>

#include <deque>
#include <queue>
#include <unordered_map>
#include <vector>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"

namespace {

using movement_fn = t_atom_long (*)(t_object *, t_astar *, t_astarnode *, t_atom_long, t_atom_long, t_atom_long);
using heuristic_fn = t_atom_long (*)(t_object *, t_astar *, t_atom_long, t_atom_long);

struct cell_node {
  t_astarnode n;  // first, so that cost functions see the node
  t_atom_long seq = 0;  // the insertion that placed it on the open list
  bool closed = false;
};

// f and seq are copies taken at the push, so a later change to the node cannot disturb the heap
// order. With two entries at f 30, the one with seq 8 leaves before the one with seq 5.
struct open_entry {
  t_atom_long f, seq;
  cell_node *node;
  // The lowest f first; among equal f the latest insertion.
  bool operator<(const open_entry &o) const { return f != o.f ? f > o.f : seq < o.seq; }
};

struct search_state {
  std::deque<cell_node> nodes;  // stable addresses
  std::unordered_map<uint32_t, cell_node *> cells;  // open or closed, by cell
  std::priority_queue<open_entry> open;  // stale entries are skipped when popped
  t_atom_long inserted = 0;
  search_state() { cells.reserve(16384); }
};

// Each coordinate keeps its low 16 bits: (3, 2) gives 2 * 65536 + 3 = 131075, and x = -1 fills the
// low half with 0xFFFF instead of spilling into y.
uint32_t cell_key(t_atom_long x, t_atom_long y) { return ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF); }

// Directions run round the cell from (-1, -1). Even ones change both coordinates, odd ones a
// single coordinate; a direction outside 0..7 yields the cell itself.
void neighbour(t_atom_long x, t_atom_long y, t_atom_long d, t_atom_long *nx, t_atom_long *ny) {
  static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  *nx = x + (d >= 0 && d < 8 ? dx[d] : 0);
  *ny = y + (d >= 0 && d < 8 ? dy[d] : 0);
}

// A node reached again by a cheaper way is pushed again, not moved. The new seq in the node turns
// its older entry stale, and pop_open drops that one.
void insert_open(search_state &s, cell_node *c) {
  c->seq = ++s.inserted;
  s.open.push({c->n.f, c->seq, c});
}

// The open node with the lowest f, taken off the list; null when none is left.
cell_node *pop_open(search_state &s) {
  while (!s.open.empty()) {
    const open_entry e = s.open.top();
    s.open.pop();
    if (!e.node->closed && e.node->seq == e.seq) return e.node;
  }
  return nullptr;
}

}  // namespace

t_astar *astar_new(t_object *owner, t_atom_long budget) {
  auto *a = (t_astar *)sysmem_newptrclear(sizeof(t_astar));
  if (!a) return nullptr;
  a->owner = owner;
  a->budget = budget;
  a->state = new search_state();
  return a;
}

void astar_free(t_astar *a) {
  if (!a) return;
  delete (search_state *)a->state;
  sysmem_freeptr(a);
}

// A straight step costs 10 and a diagonal one 14, close to 10 times the square root of 2.
t_atom_long astar_movementcost(t_astar *, t_astarnode *from, t_atom_long x, t_atom_long y, t_atom_long) {
  const t_atom_long dx = labs((long)(from->x - x)), dy = labs((long)(from->y - y));
  return dx == dy ? 14 * dx : 10 * (dx + dy);
}

t_qor_err astar_process(t_astar *a, t_atom_long sx, t_atom_long sy, t_atom_long gx, t_atom_long gy) {
  if (!a) return QOR_ERR_GENERIC;
  search_state &s = *(search_state *)a->state;
  const double deadline = (double)(long long)systimer_gettime() + (double)a->budget;
  auto movement = a->owner ? (movement_fn)(void *)zgetfn(a->owner, gensym("movementcost")) : nullptr;
  auto heuristic = a->owner ? (heuristic_fn)(void *)zgetfn(a->owner, gensym("heuristiccost")) : nullptr;
  a->startx = sx, a->starty = sy, a->goalx = gx, a->goaly = gy;
  // emplace_back() value-initialises the record, so the start has g 0 and a null parent, which
  // ends the walks in astar_getpath.
  s.nodes.emplace_back();
  cell_node *start = &s.nodes.back();
  start->n.x = sx, start->n.y = sy;
  s.cells[cell_key(sx, sy)] = start;
  insert_open(s, start);
  // The four-way set takes the odd directions, which are the straight steps in neighbour.
  static const t_atom_long all[8] = {0, 1, 2, 3, 4, 5, 6, 7}, four[4] = {1, 3, 5, 7};
  const t_atom_long *dirs = a->fourway ? four : all;
  const int ndirs = a->fourway ? 4 : 8;
  for (;;) {
    cell_node *c = pop_open(s);
    if (!c) return QOR_ERR_GENERIC;
    if (systimer_gettime() > deadline) return QOR_ERR_GENERIC;
    // Closing comes before the goal test because astar_getpath accepts the goal cell only once it
    // is closed.
    c->closed = true;
    t_astarnode *n = &c->n;
    if (n->x == gx && n->y == gy) return QOR_ERR_NONE;
    for (int i = 0; i < ndirs; i++) {
      t_atom_long nx, ny;
      neighbour(n->x, n->y, dirs[i], &nx, &ny);
      // An unseen cell gets a null slot here. The slot is filled below in the same pass, since
      // both early exits need a non-null one.
      cell_node *&slot = s.cells[cell_key(nx, ny)];
      if (slot && slot->closed) continue;
      t_atom_long g = n->g;
      // The step onto the goal is free and the owner's cost function is not asked about it.
      if (!(nx == gx && ny == gy))
        g += movement ? movement(a->owner, a, n, nx, ny, dirs[i]) : astar_movementcost(a, n, nx, ny, dirs[i]);
      // On equal cost the earlier parent stays.
      if (slot && g >= slot->n.g) continue;
      if (!slot) {
        s.nodes.emplace_back();
        slot = &s.nodes.back();
      }
      t_astarnode *m = &slot->n;
      m->g = g;
      // Without an owner estimate, 3 cells across and 2 down give 10 * (3 + 2) = 50.
      m->h = heuristic ? heuristic(a->owner, a, nx, ny) : 10 * (labs((long)(nx - gx)) + labs((long)(ny - gy)));
      m->f = m->g + m->h;
      m->parent = n;
      m->direction = dirs[i];
      m->x = nx, m->y = ny;
      insert_open(s, slot);
    }
  }
}

t_qor_err astar_getpath(t_astar *a, t_atom_long *count, int32_t **points) {
  if (!a || !count || !points) return QOR_ERR_GENERIC;
  *count = 0;
  search_state &s = *(search_state *)a->state;
  auto goal = s.cells.find(cell_key(a->goalx, a->goaly));
  // A goal that was never closed is no error: count stays 0 and *points is left untouched.
  if (goal == s.cells.end() || !goal->second->closed) return QOR_ERR_NONE;
  t_atom_long n = 0;
  for (t_astarnode *p = &goal->second->n; p; p = p->parent) n++;
  auto *out = (int32_t *)sysmem_newptr(n * 2 * (t_atom_long)sizeof(int32_t));
  if (!out) return QOR_ERR_GENERIC;
  // Parent links lead from goal to start, so the array is filled from its end. With n = 3 the goal
  // lands in out[4] and out[5], the start in out[0] and out[1].
  t_atom_long i = n;
  for (t_astarnode *p = &goal->second->n; p; p = p->parent) {
    i--;
    out[2 * i] = (int32_t)p->x;
    out[2 * i + 1] = (int32_t)p->y;
  }
  *count = n;
  *points = out;
  return QOR_ERR_NONE;
}
