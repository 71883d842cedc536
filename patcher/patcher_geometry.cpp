// Geometry queries on the boxes of a patcher.
#include "patcher/patcher_geometry.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox_assist.h"
#include "patcher/jbox_interact.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_snap.h"

namespace {

// Answers questions about box positions from the rectangles stored in the box records. A query
// takes its candidates from the caller's atoms or from a snapshot of the patcher's box list, and
// gives back one box, a new atom array or the caller's atoms in a new order. Most queries let the
// view choose between the patching and the presentation rectangle. The position in the box list is
// the stacking order, with the last box in front. Connected sets and stacking sorts mark boxes
// temporarily, so they must not run inside each other's marking.
constexpr double k_far = 10000000000.0;

// Without a view the patching rectangle is used.
t_symbol *rect_for_view(t_object *view) {
  return view && patcherview_get_presentation(view) ? ps_presentation_rect : ps_patching_rect;
}

// The object of an atom naming a box (an object atom is taken as it is).
t_object *box_of(t_jpatcher *p, t_atom *a) {
  if (a->a_type == A_OBJ) return a->a_w.w_obj;
  return jpatcher_boxofatom(p, a);
}

// The named rectangle, read from the box record (the queries run per mouse event).
t_rect rect_of(t_object *box, t_symbol *which) {
  // Any symbol other than ps_presentation_rect selects the patching rectangle.
  const auto *b = (const t_jbox *)box;
  return which == ps_presentation_rect ? b->b_presentation_rect : b->b_patching_rect;
}

bool contains(const t_rect &r, double px, double py) {
  // The left and top edges belong to the box, the right and bottom edges do not: with x 10 and
  // width 20 it covers 10 up to but not including 30. Boxes that touch therefore never both
  // contain a point on their common edge.
  return px >= r.x && py >= r.y && px < r.x + r.width && py < r.y + r.height;
}

// Distance of a coordinate to a span: 0 inside.
double gap(double v, double lo, double hi) {
  // Both ends count as inside here, unlike in contains. For a span of 10 to 30, 30 gives 0 and 35
  // gives 5.
  if (v >= lo && v <= hi) return 0;
  return v < lo ? lo - v : v - hi;
}

// Room for at least one atom is asked for, so an empty result still has a pointer and null can
// only mean that memory ran out.
t_atom *new_atoms(size_t n) { return (t_atom *)sysmem_newptr((t_qor_size)(n ? n : 1) * (t_qor_size)sizeof(t_atom)); }

// The outputs are written only on success; the array then belongs to the caller.
t_qor_err out_boxes(const std::vector<t_object *> &boxes, long *count, t_atom **atoms) {
  t_atom *out = new_atoms(boxes.size());
  if (!out) return QOR_ERR_OUT_OF_MEM;
  for (size_t i = 0; i < boxes.size(); i++) atom_setobj(&out[i], boxes[i]);
  *count = (long)boxes.size();
  *atoms = out;
  return QOR_ERR_NONE;
}

// The two directions are exact opposites, ties included: for equal x the left-to-right order
// answers 1 and the right-to-left order 0.
t_qor_int compare_x(void *a, void *b, t_symbol *which, bool before_if_le) {
  double ax = rect_of((t_object *)a, which).x, bx = rect_of((t_object *)b, which).x;
  return before_if_le ? ax <= bx : ax > bx;
}

t_qor_int compare_y(void *a, void *b, t_symbol *which, bool before_if_le) {
  double ay = rect_of((t_object *)a, which).y, by = rect_of((t_object *)b, which).y;
  return before_if_le ? ay <= by : ay > by;
}

}  // namespace

// ---- Comparisons ---------------------------------------------------------------------

t_qor_int jbox_cmpfn_patching_rect_leftright(void *a, void *b) { return compare_x(a, b, ps_patching_rect, true); }
t_qor_int jbox_cmpfn_patching_rect_rightleft(void *a, void *b) { return compare_x(a, b, ps_patching_rect, false); }
t_qor_int jbox_cmpfn_patching_rect_topbottom(void *a, void *b) { return compare_y(a, b, ps_patching_rect, true); }
t_qor_int jbox_cmpfn_patching_rect_bottomtop(void *a, void *b) { return compare_y(a, b, ps_patching_rect, false); }
t_qor_int jbox_cmpfn_presentation_rect_leftright(void *a, void *b) {
  return compare_x(a, b, ps_presentation_rect, true);
}
t_qor_int jbox_cmpfn_presentation_rect_rightleft(void *a, void *b) {
  return compare_x(a, b, ps_presentation_rect, false);
}
t_qor_int jbox_cmpfn_presentation_rect_topbottom(void *a, void *b) {
  return compare_y(a, b, ps_presentation_rect, true);
}
t_qor_int jbox_cmpfn_presentation_rect_bottomtop(void *a, void *b) {
  return compare_y(a, b, ps_presentation_rect, false);
}

// ---- Under and near a point ------------------------------------------------------------

namespace {

// The frontmost box containing the point, else the nearest (ties keep the
// earlier box); `next` hands out the candidate boxes, then null. Candidates
// handed out in box-list order need no stacking sort: the last one under the
// point is in front.
template <class Next>
t_object *nearest_of(t_object *x, t_symbol *which, double px, double py, bool in_box_order, Next next) {
  std::vector<t_atom> under;
  t_object *nearest = nullptr, *front = nullptr;
  // Distances are compared squared, so this start value leaves out boxes 100,000 units or more
  // away.
  double best = k_far;
  while (t_object *b = next()) {
    const t_rect r = rect_of(b, which);
    if (contains(r, px, py)) {
      if (in_box_order) {
        // Later boxes overwrite earlier ones, which leaves the last one, the frontmost.
        front = b;
        continue;
      }
      t_atom a;
      atom_setobj(&a, b);
      under.push_back(a);
      continue;
    }
    const double dx = gap(px, r.x, r.x + r.width), dy = gap(py, r.y, r.y + r.height);
    // Gaps of 3 and 4 give 25; the square root would not change which box is nearest.
    const double d = dx * dx + dy * dy;
    if (d < best) best = d, nearest = b;
  }
  // A box that contains the point wins over every box that is merely near, even one at distance 0.
  if (front) return front;
  if (under.empty()) return nearest;
  // Sorted front to back, so the first atom is the frontmost box.
  if (under.size() > 1) jpatcher_sortboxes_byzorder(x, 1, (long)under.size(), under.data());
  return under[0].a_w.w_obj;
}

}  // namespace

t_qor_err jpatcher_nearestbox(t_object *x, t_object *view, double px, double py, long n, t_atom *atoms,
                              t_object **box) {
  if (!x || !atoms || !box) return QOR_ERR_GENERIC;
  auto *p = (t_jpatcher *)x;
  long i = 0;
  *box = nearest_of(x, rect_for_view(view), px, py, false, [&]() -> t_object * {
    // Atoms that name no box are skipped; returning null for one of them would end the search
    // early.
    while (i < n)
      if (t_object *b = box_of(p, &atoms[i++])) return b;
    return nullptr;
  });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_hittest(t_object *x, t_object *view, double px, double py, t_qor_int *hit, t_object **box,
                           t_qor_int *index) {
  // The outputs are cleared before the arguments are checked, so a refused call leaves zeros and
  // null rather than old values.
  if (hit) *hit = 0;
  if (box) *box = nullptr;
  if (index) *index = 0;
  if (!x || !view) return QOR_ERR_GENERIC;
  auto *p = (t_jpatcher *)x;
  const bool bglocked = jpatcher_get_bglocked(x) != 0;
  const std::vector<t_object *> all = jpatcher_snapshot(p->p_boxes);
  size_t i = 0;
  // The clickable boxes, searched as they are collected, in box-list order.
  t_object *found = nearest_of(x, rect_for_view(view), px, py, true, [&]() -> t_object * {
    while (i < all.size()) {
      auto *b = (t_jbox *)all[i++];
      // A background box can be hit only while the background is not locked.
      if (b && !b->b_hidden && !b->b_ignoreclick && !(bglocked && b->b_background)) return &b->b_ob;
    }
    return nullptr;
  });
  t_qor_int h = 0, in = 0;
  // The box found may only be near the point, so jbox_hittest gets the point as well and decides
  // which part, if any, was hit.
  if (found) jbox_hittest(found, view, px, py, &h, &in);
  if (hit) *hit = h;
  if (box) *box = found;
  if (index) *index = in;
  return QOR_ERR_NONE;
}

// ---- Neighbours and connected sets ---------------------------------------------------------

t_qor_err jpatcher_getneighbors(t_object *x, t_object *box, t_qor_int flags, long limit, t_symbol **classes,
                                long *n, t_atom **atoms) {
  if (!n || !atoms) return QOR_ERR_GENERIC;
  *n = 0;
  // These cases are no error. *atoms is left as it was, so the caller must go by the count before
  // using or freeing it.
  if (!x || !box || limit <= 0) return QOR_ERR_NONE;
  auto *p = (t_jpatcher *)x;
  t_rect ref = rect_of(box, ps_patching_rect);
  const double refbottom = ref.y + ref.height, refcentre = ref.x + ref.width * 0.5;
  struct entry {
    t_object *box;
    t_qor_int distance;
  };
  std::vector<entry> found;
  for (t_object *c : jpatcher_snapshot(p->p_boxes)) {
    if (c == box) continue;
    if (!(flags & 1) && jbox_numinlets((t_jbox *)c) == 0) continue;
    if (classes) {
      bool skip = false;
      // Either a null pointer or the empty symbol ends the list of names. Names are compared as
      // symbols, by pointer.
      for (t_symbol **s = classes; *s && *s != gensym("") && !skip; s++) skip = object_classname(c) == *s;
      if (skip) continue;
    }
    // The distance adds the step from the reference's bottom to this box's top and the step
    // between the centres. With bottom 20 and centre 50, a box at x 40, y 50 and width 60 gives 30
    // + 20 = 50.
    t_rect r = rect_of(c, ps_patching_rect);
    // Distances are made positive, so a box above counts as well.
    const t_qor_int d = std::labs((t_qor_int)(r.y - refbottom)) +
                          std::labs((t_qor_int)(r.x + r.width * 0.5 - refcentre));
    if ((long)found.size() < limit) {
      found.push_back({c, d});
      continue;
    }
    // The list is full, so the new box replaces the farthest one if it is closer; on a tie the
    // earlier box stays. The result is therefore not sorted by distance.
    size_t worst = 0;
    for (size_t i = 1; i < found.size(); i++)
      if (found[i].distance > found[worst].distance) worst = i;
    if (found[worst].distance > d) found[worst] = {c, d};
  }
  if (found.empty()) return QOR_ERR_NONE;
  std::vector<t_object *> out;
  for (const entry &e : found) out.push_back(e.box);
  return out_boxes(out, n, atoms);
}

t_qor_err jpatcher_findconnected(t_object *x, long n, t_atom *boxes, long *count, t_atom **atoms) {
  if (!x || !count || !atoms) return QOR_ERR_GENERIC;
  *count = 0;
  auto *p = (t_jpatcher *)x;
  // Without a cord list the count stays 0 and *atoms is not set.
  if (!p->p_lines) return QOR_ERR_NONE;
  if (p->p_tempmarkbit) return QOR_ERR_GENERIC;  // a marking pass is open
  std::vector<t_object *> all = jpatcher_snapshot(p->p_boxes), lines = jpatcher_snapshot(p->p_lines);
  // b_temp is the visited mark of this walk. It is cleared on all boxes first, since a leftover
  // mark would keep a box from being followed and put it in the result.
  for (t_object *b : all) jpatcher_asbox(b)->b_temp = 0;
  std::vector<t_object *> todo;
  for (long i = 0; i < n && boxes; i++) {
    t_object *b = jpatcher_boxofatom(p, &boxes[i]);
    // A box given twice enters the walk once.
    if (!b || jpatcher_asbox(b)->b_temp) continue;
    jpatcher_asbox(b)->b_temp = 1;
    todo.push_back(b);
  }
  // The destinations of each source in cord-list order, then a depth-first walk.
  std::unordered_map<t_object *, std::vector<t_object *>> feeds;
  for (t_object *l : lines)
    if (t_object *from = jpatcher_line_box1(l)) feeds[from].push_back(jpatcher_line_box2(l));
  while (!todo.empty()) {
    t_object *from = todo.back();
    todo.pop_back();
    auto it = feeds.find(from);
    if (it == feeds.end()) continue;
    // Pushed in reverse, so the destination of the first cord lies on top of the stack and is
    // followed first.
    for (auto to = it->second.rbegin(); to != it->second.rend(); ++to) {
      if (!*to || jpatcher_asbox(*to)->b_temp) continue;
      // Marking on the push, not on the pop, keeps a box fed by two cords from being queued twice,
      // and it ends the walk when cords form a loop.
      jpatcher_asbox(*to)->b_temp = 1;
      todo.push_back(*to);
    }
  }
  std::vector<t_object *> out;
  // Going through all boxes again gives box-list order whatever path the walk took, and resets the
  // marks on the way.
  for (t_object *b : all)
    if (jpatcher_asbox(b)->b_temp) {
      jpatcher_asbox(b)->b_temp = 0;
      out.push_back(b);
    }
  return out_boxes(out, count, atoms);
}

// ---- Keyboard navigation --------------------------------------------------------------------

t_qor_err jpatcher_findnextbox(t_object *x, t_object *view, t_object *box, t_qor_int direction, long n,
                               t_atom *atoms, t_object **out) {
  if (out) *out = nullptr;
  // A missing box or an unknown direction is no error; the answer is simply null.
  if (!x || !box || !out || direction < 1 || direction > 4) return QOR_ERR_NONE;
  auto *p = (t_jpatcher *)x;
  t_symbol *which = rect_for_view(view);
  std::vector<t_object *> candidates;
  if (n > 0 && atoms) {
    for (long i = 0; i < n; i++)
      if (t_object *b = box_of(p, &atoms[i])) candidates.push_back(b);
  } else {
    candidates = jpatcher_snapshot(p->p_boxes);
  }
  t_rect me = rect_of(box, which);
  // Capital letters are the edges of the starting box, small ones those of the candidate (rr is
  // its right edge).
  const double L = me.x, T = me.y, R = me.x + me.width, B = me.y + me.height;
  t_object *best = nullptr;
  double bestp = 0, bestq = 0;
  for (t_object *c : candidates) {
    if (c == box) continue;
    t_rect r = rect_of(c, which);
    const double l = r.x, t = r.y, rr = r.x + r.width, b = r.y + r.height;
    double pd = 0, q = 0;
    const bool vertical = direction <= 2;
    // The distance in the direction of travel is the clear gap, or for a box that is not wholly
    // beyond the start, how far its leading edge sticks out. Going right from a box ending at 100,
    // a box from 130 to 150 gives 30 and one from 60 to 140 gives 40. A box from -50 to -10 gives
    // -110 and is dropped below.
    switch (direction) {
      case 1: pd = T - b >= 0 ? T - b : T - t; break;
      case 2: pd = t - B >= 0 ? t - B : b - B; break;
      case 3: pd = L - rr >= 0 ? L - rr : L - l; break;
      default: pd = l - R >= 0 ? l - R : rr - R; break;
    }
    // Sideways offset: 0 when the two spans overlap or touch on the other axis, else the distance
    // between their left or top edges.
    if (vertical)
      q = ((l >= L && l <= R) || (rr >= L && rr <= R) || (l <= L && rr >= R)) ? 0 : std::fabs(L - l);
    else
      q = ((t >= T && t <= B) || (b >= T && b <= B) || (t <= T && b >= B)) ? 0 : std::fabs(T - t);
    if (pd <= 0) continue;
    // A box in line with the start beats one that is not, however far off it is: in line at 200
    // stays ahead of out of line at 30. Within the same group the smaller distance wins, and on a
    // tie the later candidate.
    bool take;
    if (!best) take = true;
    else if (q == 0 && bestq != 0) take = true;
    else if (q != 0 && bestq == 0) take = false;
    else take = pd <= bestp;
    if (take) best = c, bestp = pd, bestq = q;
  }
  *out = best;
  return QOR_ERR_NONE;
}

// ---- Sorting ---------------------------------------------------------------------------------

t_qor_err jpatcher_sortboxes(t_object *x, long n, t_atom *atoms, t_cmpfn compare) {
  if (!x || !atoms || !compare) return QOR_ERR_GENERIC;
  if (n < 2) return QOR_ERR_NONE;
  t_linklist *list = linklist_new();
  if (!list) return QOR_ERR_OUT_OF_MEM;
  linklist_flags(list, QOR_HOLD_DATA);
  // Null entries are left out of the list and the space is filled up with nulls after the sort: b,
  // null, a becomes a, b, null when a goes before b.
  for (long i = 0; i < n; i++)
    if (auto *o = (t_object *)atom_getobj(&atoms[i])) linklist_append(list, o);
  linklist_sort(list, compare);
  long k = 0;
  for (void *o = linklist_getindex(list, 0); o; linklist_next(list, o, &o)) atom_setobj(&atoms[k++], o);
  for (; k < n; k++) atom_setobj(&atoms[k], nullptr);
  linklist_chuck(list);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_sortboxes_byxpos_sym(t_object *x, t_symbol *rectsym, t_qor_int ascending, long n,
                                        t_atom *atoms) {
  // Any other symbol, null included, sorts by the presentation rectangle.
  const bool patching = rectsym == ps_patching_rect;
  t_cmpfn fn = patching ? (ascending ? jbox_cmpfn_patching_rect_leftright : jbox_cmpfn_patching_rect_rightleft)
                        : (ascending ? jbox_cmpfn_presentation_rect_leftright
                                     : jbox_cmpfn_presentation_rect_rightleft);
  return jpatcher_sortboxes(x, n, atoms, fn);
}

t_qor_err jpatcher_sortboxes_byypos_sym(t_object *x, t_symbol *rectsym, t_qor_int ascending, long n,
                                        t_atom *atoms) {
  const bool patching = rectsym == ps_patching_rect;
  // Ascending means growing y, which is from top to bottom.
  t_cmpfn fn = patching ? (ascending ? jbox_cmpfn_patching_rect_topbottom : jbox_cmpfn_patching_rect_bottomtop)
                        : (ascending ? jbox_cmpfn_presentation_rect_topbottom
                                     : jbox_cmpfn_presentation_rect_bottomtop);
  return jpatcher_sortboxes(x, n, atoms, fn);
}

t_qor_err jpatcher_sortboxes_byxpos(t_object *x, t_object *view, t_qor_int ascending, long n, t_atom *atoms) {
  return jpatcher_sortboxes_byxpos_sym(x, rect_for_view(view), ascending, n, atoms);
}

t_qor_err jpatcher_sortboxes_byypos(t_object *x, t_object *view, t_qor_int ascending, long n, t_atom *atoms) {
  return jpatcher_sortboxes_byypos_sym(x, rect_for_view(view), ascending, n, atoms);
}

t_qor_err jpatcher_sortboxes_byzorder(t_object *x, t_qor_int fronttoback, long n, t_atom *atoms) {
  if (!x || !atoms) return QOR_ERR_GENERIC;
  if (n <= 1) return QOR_ERR_NONE;
  auto *p = (t_jpatcher *)x;
  // The mark taken here is given back by poptemp below, so nothing in between may return early.
  jpatcher_box_pushtemp(p);
  jpatcher_box_marktemp(p, n, atoms);
  std::vector<t_object *> order = jpatcher_snapshot(p->p_boxes);
  long k = 0;
  auto put = [&](t_object *b) {
    if (!jpatcher_box_checktemp(p, b)) return;
    // One box fills one atom, so the atoms should name different boxes of this patcher. They are
    // rewritten from the start in the order of the walk.
    jpatcher_box_settemp(p, b, 0);
    atom_setobj(&atoms[k++], b);
  };
  // With the box list A, B, C and atoms for A and C, front to back gives C, A and back to front A,
  // C.
  if (fronttoback)
    for (auto it = order.rbegin(); it != order.rend(); ++it) put(*it);
  else
    for (t_object *b : order) put(b);
  jpatcher_box_poptemp(p);
  return QOR_ERR_NONE;
}

// ---- Messages of the patcher class ------------------------------------------------------------

void jpatcher_geometry_initclass(void) {
  t_class *c = jpatcher_class();
  // Called before the patcher class exists, this adds nothing.
  if (!c) return;
  class_addmethod(c, QOR_METHOD(jpatcher_hittest), "hittest", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_boxspan), "boxspan", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_getneighbors), "getneighbors", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_findconnected), "findconnected", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_snaptogrid_notify), "snaptogrid_notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_assist), "assist", A_CANT, 0);
}
