// Cord geometry: start and end points, the midpoint list and its editing with
// snapping, straightening, the drawing path with its bounds, and hit testing.
#include <math.h>
#include <string.h>

#include <algorithm>

#include <juce_graphics/juce_graphics.h>

#include "core/objects/atom.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_path.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline_animator.h"
#include "patcher/jpatchline_private.h"

namespace {

// Fixed distance within which a first or last midpoint is pulled under its box.
constexpr double kEndSnap = 6.0;
// Places a full midpoint list grows by.
constexpr int32_t kTrailGrowth = 20;

// The block comes back with count 0 and zeroed points, so a caller that replaces an older block
// must carry the count over itself.
t_jpatchline_trail *new_trail(int32_t capacity) {
  auto *t = (t_jpatchline_trail *)sysmem_newptrclear(sizeof(t_jpatchline_trail) + sizeof(t_pt) * capacity);
  if (t) t->capacity = capacity;
  return t;
}

// The point of box's outlet (isoutlet) or inlet at index, in patching
// coordinates.
t_qor_err io_point(t_object *box, t_qor_int index, t_qor_int isoutlet, double *px, double *py) {
  t_rect br = {}, io = {};
  t_qor_err err = jbox_get_patching_rect(box, &br);
  if (err) return err;
  // The placement is relative to the box, so the box's origin is added. x is the middle of the
  // inlet or outlet; y is the top of an inlet but one pixel above the bottom of an outlet. A box
  // at (100, 50) with an outlet at (0, 20), 10 wide and 2 high, gives (105, 71).
  err = jbox_ioplacement((t_jbox *)box, nullptr, index, &io, nullptr, isoutlet);
  if (err) return err;
  *px = br.x + io.x + io.width * 0.5;
  *py = isoutlet ? br.y + io.y + io.height - 1 : br.y + io.y;
  return QOR_ERR_NONE;
}

// The one context without target that every cord builds its path in (main
// thread only).
t_jgraphics *shared_context() {
  static t_jgraphics *const g = jgraphics_create(nullptr);
  return g;
}

double patcher_curvature(t_jpatchline *x) {
  // A cord without a patcher uses 0.3.
  return x->l_patcher ? ((t_jpatcher *)x->l_patcher)->p_cordcurve : 0.3;
}

// Half a pixel keeps odd-width lines on pixel centres.
double pixel_offset(t_jpatchline *x) {
  const t_jpatcher *p = (const t_jpatcher *)x->l_patcher;
  if (!p || !p->p_cordoutline) return 0.5;
  // The width is cut to a whole number first: 3 gives 0.5 and 4 gives 0.
  return ((t_qor_int)p->p_cordwidth) % 2 ? 0.5 : 0.0;
}

}  // namespace

// ---- Points -------------------------------------------------------------------------

t_qor_err jpatchline_getstartpoint(t_jpatchline *x, double *px, double *py) {
  if (px) *px = 0;
  if (py) *py = 0;
  if (!x || !px || !py) return QOR_ERR_GENERIC;
  if (x->l_box1) return io_point(x->l_box1, x->l_outletnum, 1, px, py);
  // With no source box the first midpoint stands in as the loose start of the cord.
  if (jpatchline_count(x) < 1) return QOR_ERR_GENERIC;
  *px = jpatchline_points(x)[0].x;
  *py = jpatchline_points(x)[0].y;
  return QOR_ERR_NONE;
}

t_qor_err jpatchline_getendpoint(t_jpatchline *x, double *px, double *py) {
  if (px) *px = 0;
  if (py) *py = 0;
  if (!x || !px || !py) return QOR_ERR_GENERIC;
  // The destination box wins over the midpoints; only a pending cord ends at its last midpoint.
  if (x->l_box2) return io_point(x->l_box2, x->l_inletnum, 0, px, py);
  t_qor_int n = jpatchline_count(x);
  if (n < 1) return QOR_ERR_GENERIC;
  *px = jpatchline_points(x)[n - 1].x;
  *py = jpatchline_points(x)[n - 1].y;
  return QOR_ERR_NONE;
}

// ---- The midpoint list ------------------------------------------------------------------

t_qor_err jpatchline_alloctrail(t_jpatchline *x, t_qor_int n) {
  if (!x) return QOR_ERR_GENERIC;
  // A block never shrinks here. A request for 3 places gets 10, and one for 12 gets 12. When a
  // larger block is needed the old points are dropped and the count returns to 0, so this suits
  // callers that rewrite the whole list.
  const int32_t wanted = (int32_t)std::max<t_qor_int>(JPATCHLINE_TRAIL_MINCAPACITY, n);
  if (x->l_trail && x->l_trail->capacity >= wanted) return QOR_ERR_NONE;
  t_jpatchline_trail *t = new_trail(wanted);
  if (!t) return QOR_ERR_OUT_OF_MEM;
  sysmem_freeptr(x->l_trail);
  x->l_trail = t;
  return QOR_ERR_NONE;
}

t_qor_int jpatchline_getnummidpoints(t_jpatchline *x) { return x ? jpatchline_count(x) : 0; }

t_qor_int jpatchline_dosetmidpoint(t_jpatchline *x, t_qor_int index, double px, double py) {
  const t_qor_int n = x ? jpatchline_count(x) : 0;
  if (n < 1) return -1;
  // An index out of range means the last midpoint. The point must already be counted: this
  // replaces places and never adds one.
  if (index < 0 || index >= n) index = n - 1;
  t_pt *pts = jpatchline_points(x);
  // The point snaps to its neighbour: the midpoint before it or, for the first one, the outlet,
  // the next midpoint or the cord's end. With a threshold of 6 and the neighbour at (100, 50), a
  // point set to (104, 90) has dx 4 and dy 40 and lands on (100, 90). A threshold of 0 turns
  // snapping off.
  if (x->l_straightthresh > 0) {
    t_pt ref = {0, 0};
    if (index > 0) ref = pts[index - 1];
    else if (x->l_box1) jpatchline_getstartpoint(x, &ref.x, &ref.y);
    else if (n >= 2) ref = pts[1];
    else jpatchline_getendpoint(x, &ref.x, &ref.y);
    const double dx = fabs(ref.x - px), dy = fabs(ref.y - py);
    if (dx > dy) {
      // The segment leaving an outlet is never made horizontal.
      if (dy <= x->l_straightthresh && !(index == 0 && x->l_box1)) py = ref.y;
    } else if (dx <= x->l_straightthresh) {
      px = ref.x;
    }
  }
  pts[index] = {px, py};
  return 0;
}

t_qor_int jpatchline_setmidpoint(t_jpatchline *x, t_qor_int index, double px, double py) {
  t_qor_int r = jpatchline_dosetmidpoint(x, index, px, py);
  if (r == 0) jpatchline_notifychanged(x);
  return r;
}

void jpatchline_settrail(t_jpatchline *x, long count, t_atom *atoms) {
  if (!x) return;
  const long n = count > 0 && atoms ? count / 2 : 0;
  // An empty list on a cord without a block needs no allocation. If one fails, the cord keeps its
  // old midpoints and nothing is notified.
  if ((n > 0 || x->l_trail) && jpatchline_alloctrail(x, n) != QOR_ERR_NONE) return;
  t_pt offset = {0, 0};
  if (x->l_patcher) offset = ((t_jpatcher *)x->l_patcher)->p_pasteoffset;
  // The count is set before the loop because jpatchline_dosetmidpoint redirects any index beyond
  // it to the last point. Filling in ascending order lets each later point snap to one already in
  // place.
  if (x->l_trail) x->l_trail->count = (int32_t)n;
  for (long i = 0; i < n; i++)
    jpatchline_dosetmidpoint(x, i, atom_getfloat(atoms + 2 * i) + offset.x, atom_getfloat(atoms + 2 * i + 1) + offset.y);
  jpatchline_straightenends(x);
  jpatchline_notifychanged(x);
}

t_qor_int jpatchline_insertsegment(t_jpatchline *x, t_qor_int index, double px, double py) {
  if (!x) return -1;
  if (!x->l_trail && jpatchline_alloctrail(x, 0) != QOR_ERR_NONE) return QOR_ERR_OUT_OF_MEM;
  t_jpatchline_trail *t = x->l_trail;
  if (t->count >= t->capacity) {
    // The old block is freed only after its points are copied, so a failed allocation leaves the
    // cord as it was. A full block of 10 becomes one of 30.
    t_jpatchline_trail *bigger = new_trail(t->capacity + kTrailGrowth);
    if (!bigger) return QOR_ERR_OUT_OF_MEM;
    bigger->count = t->count;
    memcpy(JPATCHLINE_TRAIL_POINTS(bigger), JPATCHLINE_TRAIL_POINTS(t), sizeof(t_pt) * t->count);
    sysmem_freeptr(t);
    x->l_trail = t = bigger;
  }
  t_pt *pts = JPATCHLINE_TRAIL_POINTS(t);
  const t_qor_int n = t->count;
  // Any index outside the list appends. Otherwise the new point takes that place and the later
  // ones move up: P at 1 in A, B, C gives A, P, B, C. It is stored as given, without snapping.
  if (index < 0 || index >= n) index = n;
  memmove(pts + index + 1, pts + index, sizeof(t_pt) * (n - index));
  pts[index] = {px, py};
  t->count++;
  jpatchline_notifychanged(x);
  return 0;
}

t_qor_int jpatchline_removesegment(t_jpatchline *x, t_qor_int index) {
  const t_qor_int n = x ? jpatchline_count(x) : 0;
  if (n < 1) return 0;
  // An index outside the list removes the last midpoint, while an empty list is left alone and
  // still answers 0.
  if (index < 0 || index >= n) index = n - 1;
  t_pt *pts = jpatchline_points(x);
  memmove(pts + index, pts + index + 1, sizeof(t_pt) * (n - index - 1));
  x->l_trail->count--;
  jpatchline_notifychanged(x);
  return 0;
}

t_qor_err jpatchline_movesegment(t_jpatchline *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_qor_int result = -1;
  const t_qor_int n = x ? jpatchline_count(x) : 0;
  const t_qor_int index = argc >= 3 && argv ? atom_getlong(argv) : 0;
  // Segment i joins midpoints i - 1 and i, the numbering jpatchline_hittest answers with. Segment
  // 0 and segment n hang on the cord's ends, so they are refused with -1.
  if (argc >= 3 && argv && index >= 1 && index <= n - 1) {
    double dx = atom_getfloat(argv + 1), dy = atom_getfloat(argv + 2);
    t_pt *pts = jpatchline_points(x);
    t_pt &a = pts[index - 1], &b = pts[index];
    // A nonzero fourth argument lifts the constraint. Otherwise a vertical segment moved by (5, 8)
    // shifts by (5, 0), which keeps its neighbours' shape intact.
    const bool constrain = !(argc >= 4 && atom_getfloat(argv + 3) != 0);
    if (constrain) {
      if (a.x == b.x) dy = 0;  // vertical: moves sideways only
      if (a.y == b.y) dx = 0;  // horizontal: moves up and down only
    }
    a.x += dx;
    a.y += dy;
    b.x += dx;
    b.y += dy;
    jpatchline_notifychanged(x);
    result = 0;
  }
  if (rv) atom_setlong(rv, result);
  return (t_qor_err)result;
}

t_qor_int jpatchline_offsetmidpoints(t_jpatchline *x, double dx, double dy) {
  if (!x) return 0;
  t_pt *pts = jpatchline_points(x);
  for (t_qor_int i = 0; i < jpatchline_count(x); i++) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // The shift may pull the end midpoints out of line with their boxes, so they are aligned again,
  // silently, and a single notification follows.
  jpatchline_dostraighten(x, 0);
  jpatchline_notifychanged(x);
  return 0;
}

// ---- Straightening ------------------------------------------------------------------

void jpatchline_dostraighten(t_jpatchline *x, t_qor_int notify) {
  const t_qor_int n = x ? jpatchline_count(x) : 0;
  // With fewer than two midpoints the places 1 and n - 2 used below would not exist.
  if (n < 2) return;
  t_pt *pts = jpatchline_points(x);
  double px, py;
  // With a source box the first midpoint goes under the outlet. Without one the start is midpoint
  // 0 itself, so midpoint 1 is aligned to it. The end mirrors this.
  if (x->l_straightstart && jpatchline_getstartpoint(x, &px, &py) == QOR_ERR_NONE) pts[x->l_box1 ? 0 : 1].x = px;
  if (x->l_straightend && jpatchline_getendpoint(x, &px, &py) == QOR_ERR_NONE) pts[x->l_box2 ? n - 1 : n - 2].x = px;
  if (notify && (x->l_straightstart || x->l_straightend)) jpatchline_notifychanged(x);
}

void jpatchline_straightenends(t_jpatchline *x) {
  const t_qor_int n = x ? jpatchline_count(x) : 0;
  if (n < 2) return;
  t_pt *pts = jpatchline_points(x);
  double sx, sy, ex, ey;
  if (jpatchline_getstartpoint(x, &sx, &sy) == QOR_ERR_NONE) {
    // When the first segment is level, its outer point can slide under the outlet without tilting
    // the segment.
    if (pts[0].y == pts[1].y) pts[0].x = sx;
    t_pt &m = pts[x->l_box1 ? 0 : 1];
    // The flag is worked out from the geometry, replacing its earlier value. With the outlet at x
    // 100, a midpoint at 105 is 5 away, so it is flagged and moved to 100; one at 106 clears the
    // flag and stays put.
    x->l_straightstart = fabs(sx - m.x) < kEndSnap;
    if (x->l_straightstart) m.x = sx;
  }
  if (jpatchline_getendpoint(x, &ex, &ey) == QOR_ERR_NONE) {
    if (pts[n - 1].y == pts[n - 2].y) pts[n - 1].x = ex;
    t_pt &m = pts[x->l_box2 ? n - 1 : n - 2];
    x->l_straightend = fabs(ex - m.x) < kEndSnap;
    if (x->l_straightend) m.x = ex;
  }
  jpatchline_dostraighten(x, 0);
}

t_qor_err jpatchline_straighten(t_jpatchline *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  // Without an argument the change is notified; an argument of 0 keeps it silent.
  t_qor_int notify = argc >= 1 && argv ? atom_getlong(argv) : 1;
  jpatchline_dostraighten(x, notify);
  if (rv) atom_setlong(rv, 0);
  return QOR_ERR_NONE;
}

// ---- The path -------------------------------------------------------------------------

void jpatchline_curveto(t_jgraphics *g, double curvature, double offset, double x1, double y1, double x2, double y2) {
  const double dx = fabs(x2 - x1), dy = fabs(y2 - y1);
  if (dx == 0 || dy == 0) {
    jgraphics_line_to(g, x2, y2);
    return;
  }
  // Ends that are close in height get a flatter curve: at dy 20 a curvature of 0.3 is multiplied
  // by 0.45 and becomes 0.135.
  if (dy < 100) curvature *= dy * 0.01 + 0.25;
  double c1x, c2x;
  // Going down, the control points keep the x of their ends and lie 100 times the curvature below
  // the start and above the end, 30 pixels for 0.3.
  if (y1 <= y2) {
    c1x = trunc(x1);
    c2x = trunc(x2);
  } else {
    // Going up: the curve leaves and enters sideways, at most 30 pixels.
    double d = std::min(30.0, dx * curvature * 2);
    // The sideways reach is also held to the height climbed, so a rise of 10 pixels bulges at most
    // 10.
    d = std::min(d, y1 - y2);
    c1x = trunc(trunc(x1) + (x1 < x2 ? d : -d));
    c2x = trunc(trunc(x2) + (x1 < x2 ? -d : d));
  }
  jgraphics_curve_to(g, c1x + offset, trunc(100 * curvature + y1) + offset, c2x + offset,
                     trunc(-100 * curvature + y2) + offset, trunc(x2) + offset, trunc(y2) + offset);
}

void jpatchline_updatepath(t_jpatchline *x) {
  if (!x) return;
  t_jgraphics *g = shared_context();
  if (!g) return;
  // While the setting's easing runs the path is curved with the eased
  // curvature and records nothing, so the first paint after it rebuilds.
  double curvature = patcher_curvature(x);
  t_qor_int curved = jpatchline_getcurved();
  double factor = 1;
  if (jpatchlineanimator_running(&factor)) {
    curvature *= factor;
    curved = 1;
  } else {
    x->l_pathcurvature = curvature;
    x->l_pathcurved = curved;
  }
  const double off = pixel_offset(x);
  const t_qor_int n = jpatchline_count(x);
  const t_pt *pts = jpatchline_points(x);
  const bool oneended = !x->l_box1 || !x->l_box2;

  jgraphics_new_path(g);
  double sx, sy;
  if (jpatchline_getstartpoint(x, &sx, &sy) == QOR_ERR_NONE) {
    jgraphics_move_to(g, trunc(sx) + off, trunc(sy) + off);
    t_pt prev = {sx, sy};
    for (t_qor_int i = 0; i < n; i++) {
      // A cord with midpoints is normally drawn in straight lines. The exception is a cord missing
      // an end with a threshold of 0, whose first stretch is curved.
      if (curved && i == 0 && oneended && x->l_straightthresh == 0)
        jpatchline_curveto(g, curvature, off, prev.x, prev.y, pts[i].x, pts[i].y);
      else
        jgraphics_line_to(g, trunc(pts[i].x) + off, trunc(pts[i].y) + off);
      prev = pts[i];
    }
    double ex, ey;
    // The box is tested because a pending cord ends at its last midpoint, which the loop has
    // already drawn.
    if (x->l_box2 && jpatchline_getendpoint(x, &ex, &ey) == QOR_ERR_NONE) {
      if (curved && (n == 0 || (n == 1 && !x->l_box1 && x->l_straightthresh == 0)))
        jpatchline_curveto(g, curvature, off, prev.x, prev.y, ex, ey);
      else
        jgraphics_line_to(g, trunc(ex) + off, trunc(ey) + off);
    }
  }
  // Curved cords round their corners by 50 times the curvature, 15 for 0.3; straight cords use 3.
  jgraphics_path_roundcorners(g, curved ? curvature * 50 : 3);

  double x1, y1, x2, y2;
  jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
  // The margin of 2 is added on each side, so extents from 10 to 50 give an origin of 8 and a size
  // of 44.
  if (x1 <= x2 && y1 <= y2) x->l_bounds = {x1 - 2, y1 - 2, x2 - x1 + 4, y2 - y1 + 4};
  else x->l_bounds = {0, 0, 0, 0};  // an empty path has no extent
  jpatchline_droppath(x);
  x->l_path = jgraphics_copy_path(g);
  // The context is shared by the cords, so it is emptied once the cord has its own copy.
  jgraphics_new_path(g);
}

t_jpath *jpatchline_getpath(t_jpatchline *x) {
  if (!x) return nullptr;
  // A null path is the only sign of staleness, so whatever changes the shape has to drop it.
  // Callers should not hold on to the result, since the next rebuild replaces it.
  if (!x->l_path) jpatchline_updatepath(x);
  return x->l_path;
}

void jpatchline_getbounds(t_jpatchline *x, t_rect *r) {
  if (!x || !r) return;
  if (!x->l_path) jpatchline_updatepath(x);
  *r = x->l_path ? x->l_bounds : t_rect{0, 0, 0, 0};
}

// ---- Hit testing ----------------------------------------------------------------------

t_qor_int jpatchline_lineintersectsrect(t_pt p1, t_pt p2, t_rect r) {
  const double right = r.x + r.width, bottom = r.y + r.height;
  // Quick rejection: with both ends beyond the same side the segment cannot touch the rectangle. A
  // slanted segment can pass this test and still miss a corner, so the edges are tested next.
  if ((p1.x < r.x && p2.x < r.x) || (p1.y < r.y && p2.y < r.y) || (p1.x > right && p2.x > right) ||
      (p1.y > bottom && p2.y > bottom))
    return 0;
  const juce::Line<float> seg((float)p1.x, (float)p1.y, (float)p2.x, (float)p2.y);
  const float l = (float)r.x, t = (float)r.y, rt = (float)right, b = (float)bottom;
  const juce::Line<float> edges[4] = {{l, t, l, b}, {l, t, rt, t}, {l, b, rt, b}, {rt, t, rt, b}};
  for (const auto &e : edges)
    if (seg.intersects(e)) return 1;
  return 0;
}

t_qor_err jpatchline_hittest(t_jpatchline *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (!x || argc < 4 || !argv) return QOR_ERR_GENERIC;
  const t_rect r = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
  t_qor_int hit = -1;
  const t_qor_int n = jpatchline_count(x);
  // Without midpoints the cord may be a curve, so the sides of the rectangle are tested against
  // the drawn path, and a hit is segment 0.
  if (n == 0) {
    if (t_jpath *path = jpatchline_getpath(x)) {
      const double right = r.x + r.width, bottom = r.y + r.height;
      if (jgraphics_path_intersectsline(path, r.x, r.y, right, r.y) ||
          jgraphics_path_intersectsline(path, right, r.y, right, bottom) ||
          jgraphics_path_intersectsline(path, r.x, bottom, right, bottom) ||
          jgraphics_path_intersectsline(path, r.x, r.y, r.x, bottom))
        hit = 0;
    }
  } else {
    const t_pt *pts = jpatchline_points(x);
    t_pt start = {0, 0};
    jpatchline_getstartpoint(x, &start.x, &start.y);
    if (jpatchline_lineintersectsrect(start, pts[0], r)) hit = 0;
    // The first segment hit from the start wins, even when the rectangle touches several.
    for (t_qor_int i = 1; hit < 0 && i < n; i++)
      if (jpatchline_lineintersectsrect(pts[i - 1], pts[i], r)) hit = i;
    t_pt end = {0, 0};
    // Segment n runs from the last midpoint to the inlet, so it exists only once the cord has a
    // destination.
    if (hit < 0 && x->l_box2 && jpatchline_getendpoint(x, &end.x, &end.y) == QOR_ERR_NONE &&
        jpatchline_lineintersectsrect(pts[n - 1], end, r))
      hit = n;
  }
  // A miss answers -1 through the atom while the call itself still succeeds.
  if (rv) atom_setlong(rv, hit);
  return QOR_ERR_NONE;
}
