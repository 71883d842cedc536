// Automatic routing: a grid search from just below the outlet to just above
// the inlet around the patcher's boxes, its corners turned into midpoints;
// and the fixed lined-up shape, which is also the fallback.
#include "patcher/jpatchline.h"

#include <math.h>

#include <unordered_map>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/atom.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/astar.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatchline_private.h"

namespace {

// Finds a way for a cord around the boxes and stores it as midpoints. jpatchline_route marks the
// boxes in a table of grid cells, hangs the table on the cord as l_routing, and runs the search,
// whose step prices come from jpatchline_movementcost reading that table. The cells found are cut
// down to corners, scaled back to pixels and fitted to the exact ends. When the search fails or
// gives no cells, jpatchline_lineup sets its fixed shape instead.
constexpr t_qor_int k_cell = 3;           // pixels a grid cell covers
constexpr t_qor_int k_route_budget = 1500;  // milliseconds of search

struct irect {
  t_qor_int x, y, w, h;
  // Edges that merely touch do not meet: a rectangle at x 0, 3 wide, meets a cell starting at 2
  // but not one starting at 3.
  bool meets(t_qor_int cx, t_qor_int cy, t_qor_int cw, t_qor_int ch) const {
    return w > 0 && h > 0 && cx < x + w && x < cx + cw && cy < y + h && y < cy + ch;
  }
};

// The obstacles of one route: each box's patching rectangle (truncated) and
// the same grown by a 10-pixel margin, kept as the grid cells they meet.
struct routing {
  enum : char { in_margin = 1, in_box = 2 };
  std::unordered_map<uint64_t, char> cells;
  // The casts to 32 bits keep a negative cx out of the half that holds cy, so cells left of or
  // above the origin have keys of their own.
  static uint64_t key(t_qor_int cx, t_qor_int cy) { return ((uint64_t)(uint32_t)cy << 32) | (uint32_t)cx; }
  void add(const irect &r, char kind) {
    if (r.w <= 0 || r.h <= 0) return;
    // Every cell whose 3 x 3 square overlaps the rectangle.
    for (t_qor_int cy = floor_div(r.y - k_cell + 1); cy * k_cell < r.y + r.h; cy++)
      for (t_qor_int cx = floor_div(r.x - k_cell + 1); cx * k_cell < r.x + r.w; cx++)
        if (r.meets(cx * k_cell, cy * k_cell, k_cell, k_cell)) {
          char &c = cells[key(cx, cy)];
          // The stronger mark stays, so the order of the boxes does not matter: a margin cannot
          // weaken a cell already marked as box.
          if (c < kind) c = kind;
        }
  }
  char at(t_qor_int cx, t_qor_int cy) const {
    auto found = cells.find(key(cx, cy));
    return found == cells.end() ? 0 : found->second;
  }
  // Rounds down for negatives too, where plain division would round towards zero: -4 gives -2, and
  // -3 gives -1.
  static t_qor_int floor_div(t_qor_int v) { return v >= 0 ? v / k_cell : -((-v + k_cell - 1) / k_cell); }
};

// Shared edges count as contained, so a box with the very same rectangle passes.
bool contains(const t_rect &outer, const t_rect &inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

routing *routing_new(t_jpatchline *x) {
  auto *r = new routing();
  t_rect src{}, dst{};
  jbox_get_rect_for_sym(x->l_box1, gensym("patching_rect"), &src);
  jbox_get_rect_for_sym(x->l_box2, gensym("patching_rect"), &dst);
  t_qor_int n = 0;
  t_atom *all = nullptr;
  jpatcher_getboxes(x->l_patcher, &n, &all);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *b = (t_object *)atom_getobj(&all[i]);
    t_rect br{};
    if (!b || jbox_get_rect_for_sym(b, gensym("patching_rect"), &br)) continue;
    // A box lying under the source or the destination (a panel) is no obstacle.
    if (b != x->l_box1 && contains(br, src)) continue;
    if (b != x->l_box2 && contains(br, dst)) continue;
    const irect t{(t_qor_int)br.x, (t_qor_int)br.y, (t_qor_int)br.width, (t_qor_int)br.height};
    // A box at 100, 50 of size 60 x 20 gets the margin 90, 40 of size 80 x 40.
    irect m{t.x - 10, t.y - 10, t.w + 20, t.h + 20};
    if (m.w < 0) m.w = 0;
    if (m.h < 0) m.h = 0;
    r->add(m, routing::in_margin);
    r->add(t, routing::in_box);
  }
  if (all) sysmem_freeptr(all);
  return r;
}

// The values are a flat list of x, y pairs, set through the cord's attribute rather than written
// into its trail.
void set_midpoints(t_jpatchline *x, const std::vector<double> &xy) {
  std::vector<t_atom> av(xy.size());
  for (size_t i = 0; i < xy.size(); i++) atom_setfloat(&av[i], xy[i]);
  object_attr_setvalueof(&x->l_ob, jpatchline_syms().midpoints, (t_qor_int)av.size(), av.data());
}

bool endpoints(t_jpatchline *x, double *sx, double *sy, double *ex, double *ey) {
  return x && x->l_box1 && x->l_box2 && jpatchline_get_startpoint(&x->l_ob, sx, sy) == QOR_ERR_NONE &&
         jpatchline_get_endpoint(&x->l_ob, ex, ey) == QOR_ERR_NONE;
}

}  // namespace

t_qor_int jpatchline_lineup(t_jpatchline *x) {
  double sx, sy, ex, ey;
  if (!endpoints(x, &sx, &sy, &ex, &ey)) return 0;
  if (ey > sy) {
    // From 10, 20 to 50, 100 the midpoints are 10, 60 and 50, 60: one level run at half height.
    const double m = (float)((sy + ey) / 2);
    set_midpoints(x, {sx, m, ex, m});
  } else {
    // The inlet is level with the outlet or above it, so the cord loops round. From 10, 100 to 50,
    // 40 it passes 10, 110, then 30, 110, then 30, 30 and 50, 30.
    const double cx = (float)((sx + ex) / 2);
    set_midpoints(x, {sx, sy + 10, cx, sy + 10, cx, ey - 10, ex, ey - 10});
  }
  return 0;
}

t_qor_int jpatchline_movementcost(t_astar *search, t_astarnode *node, t_qor_int cx, t_qor_int cy,
                                    t_qor_int direction) {
  t_qor_int cost = astar_movementcost(search, node, cx, cy, direction);
  if (direction != node->n_direction) cost *= 2;  // a turn; the start counts as reached by direction 0
  const t_qor_int px = cx * k_cell, py = cy * k_cell;
  // Cells left of or above the origin are allowed but dear, and their price is settled before the
  // table is looked at.
  if (px < 0 || py < 0) return cost * 10;
  auto *x = search ? (t_jpatchline *)search->a_owner : nullptr;
  auto *r = x ? (routing *)x->l_routing : nullptr;
  if (!r) return cost;
  switch (r->at(cx, cy)) {
    // Dear rather than forbidden, so a way still exists when boxes close an end in. A turn inside
    // a box costs 2 x 50 = 100 times the plain step.
    case routing::in_box: return cost * 50;
    case routing::in_margin: return cost * 2;
    default: return cost;
  }
}

t_qor_int jpatchline_route(t_jpatchline *x) {
  double sx, sy, ex, ey;
  if (!endpoints(x, &sx, &sy, &ex, &ey) || !x->l_patcher) return -1;
  routing *r = routing_new(x);
  x->l_routing = r;
  t_astar *search = astar_new(&x->l_ob, k_route_budget);
  // Steps go along the axes, which makes the corners right angles; the trimming of the end legs
  // below relies on it.
  search->a_fourway = 1;
  // An outlet at y 100 starts in row 100 / 3 + 1 = 34, which is pixel 102.
  const t_qor_int startx = (t_qor_int)sx / k_cell, starty = (t_qor_int)sy / k_cell + 1;
  const t_qor_int goalx = (t_qor_int)ex / k_cell, goaly = (t_qor_int)ey / k_cell - 1;
  const t_qor_err result = astar_process(search, startx, starty, goalx, goaly);
  t_qor_int count = 0;
  t_qor_int *cells = nullptr;
  if (!result) astar_getpath(search, &count, &cells);
  if (result || count == 0) {
    jpatchline_lineup(x);
  } else {
    std::vector<std::pair<double, double>> pts;
    auto at = [&](t_qor_int i) { return std::make_pair((double)cells[2 * i], (double)cells[2 * i + 1]); };
    // A way of one cell is read as that cell twice, so that there is a first and a last point.
    const t_qor_int k = count == 1 ? 2 : count;
    auto cell = [&](t_qor_int i) { return at(count == 1 ? 0 : i); };
    pts.push_back(cell(0));
    for (t_qor_int i = 1; i + 1 < k; i++) {
      const auto prev = cell(i - 1), here = cell(i), next = cell(i + 1);
      // A cell is kept where the step changes: of 1, 1 then 1, 2 then 2, 2 the middle one is a
      // corner.
      if (next.first - here.first != here.first - prev.first || next.second - here.second != here.second - prev.second)
        pts.push_back(here);
    }
    pts.push_back(cell(k - 1));
    for (auto &p : pts) p = {p.first * k_cell, p.second * k_cell};
    if (pts.size() == 2) {
      // A straight way becomes a level jog at the height of its first point, leading from the
      // outlet's x to the inlet's.
      pts[1].second = pts[0].second;
    } else {
      // An upright leg at either end is dropped, since the cord's own run between its end and the
      // nearest midpoint covers it. At least two points remain.
      if (pts[pts.size() - 1].first == pts[pts.size() - 2].first) pts.pop_back();
      if (pts.size() >= 2 && pts[0].first == pts[1].first) pts.erase(pts.begin());
    }
    // Grid columns can be a few pixels off, so the outer points take the exact x of the ends: an
    // outlet at x 100 falls in column 33, pixel 99, and is put back to 100.
    pts.front().first = sx;
    pts.back().first = ex;
    std::vector<double> xy;
    for (const auto &p : pts) {
      xy.push_back(p.first);
      xy.push_back(p.second);
    }
    set_midpoints(x, xy);
  }
  if (cells) sysmem_freeptr(cells);
  astar_free(search);
  // The table is about to go, so the cord must not keep pointing at it.
  x->l_routing = nullptr;
  delete r;
  return result;
}
