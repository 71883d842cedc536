// Snapping to the grid, to nearby boxes and to straight cords.
#include "patcher/patcher_snap.h"

#include <cmath>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_geometry.h"

namespace {

// A grid of zero or less leaves p alone. Half a step is added away from zero, and fmod, which
// keeps the sign of v, cuts back to a line: with g = 10, 14 gives 19 and then 10, and -15 gives
// -20.
double snap(double p, double g) {
  if (g <= 0) return p;
  const double v = p > 0 ? p + 0.5 * g : p - 0.5 * g;
  return v - std::fmod(v, g);
}

t_rect edge_rect(t_object *box, void *edge) {
  t_rect r = {0, 0, 0, 0};
  auto *e = (t_jpatcher_edge *)edge;
  if (box && e) jbox_getrect((t_jbox *)box, e->rectsym, &r);
  return r;
}

t_qor_int near(double v, double p, double tolerance) { return v >= p - tolerance && v <= p + tolerance; }

// An unknown mode gives null, which jpatcher_snappointtoobject turns into an empty candidate list.
t_jpatcher_selector mode_test(t_qor_int mode) {
  switch (mode) {
    case JPATCHER_SNAP_LEFT: return jpatcher_leftedgeisnearto_selector;
    case JPATCHER_SNAP_TOP: return jpatcher_topedgeisnearto_selector;
    case JPATCHER_SNAP_RIGHT: return jpatcher_rightedgeisnearto_selector;
    case JPATCHER_SNAP_BOTTOM: return jpatcher_bottomedgeisnearto_selector;
    case JPATCHER_SNAP_VCENTER: return jpatcher_vcenterisnearto_selector;
    case JPATCHER_SNAP_HCENTER: return jpatcher_hcenterisnearto_selector;
    default: return nullptr;
  }
}

bool listed(t_jpatcher *p, t_object *box, long n, t_atom *atoms) {
  for (long i = 0; i < n && atoms; i++)
    if (jpatcher_boxofatom(p, &atoms[i]) == box) return true;
  return false;
}

}  // namespace

// coord is an expression over the local r, and point names the member x or y of the edge it is
// compared with.
#define NEAR_TEST(name, coord, point)                                   \
  t_qor_int name(t_object *box, void *edge) {                         \
    auto *e = (t_jpatcher_edge *)edge;                                  \
    if (!box || !e) return 0;                                           \
    const t_rect r = edge_rect(box, edge);                              \
    return near(coord, e->point, e->tolerance);                         \
  }
NEAR_TEST(jpatcher_leftedgeisnearto_selector, r.x, x)
NEAR_TEST(jpatcher_hcenterisnearto_selector, r.x + r.width / 2, x)
NEAR_TEST(jpatcher_rightedgeisnearto_selector, r.x + r.width, x)
NEAR_TEST(jpatcher_topedgeisnearto_selector, r.y, y)
NEAR_TEST(jpatcher_vcenterisnearto_selector, r.y + r.height / 2, y)
NEAR_TEST(jpatcher_bottomedgeisnearto_selector, r.y + r.height, y)
#undef NEAR_TEST

void jpatcher_snappointtogrid(t_object *x, double *px, double *py) {
  double gx = 0, gy = 0;
  // When the grid size cannot be read, both coordinates stay as they were.
  if (!x || jpatcher_get_gridsize(x, &gx, &gy) != QOR_ERR_NONE) return;
  if (px) *px = snap(*px, gx);
  if (py) *py = snap(*py, gy);
}

void jpatcher_snaptogrid_notify(t_object *x) {
  if (x) jpatcher_patchernotify((t_jpatcher *)x, ps_snaptogrid);
}

void jpatcher_snaptogrid_notifyall(void) {
  for (t_symbol *id : jpatcher_patcherids())
    if (t_jpatcher *p = jpatcher_getpatcherfromid(id))  // a notified one may free another
      object_method(p, gensym("snaptogrid_notify"));
}

// Narrows a list of candidates in steps (exclusions, the visible area, the edge test of the mode)
// and takes the nearest box left. The point changes only when a box is found.
t_object *jpatcher_snappointtoobject(t_object *x, t_object *view, double *px, double *py, long n, t_atom *atoms,
                                     long m, t_atom *exclude, t_qor_int mode, double tolerance) {
  if (!x || !px || !py) return nullptr;
  auto *p = (t_jpatcher *)x;
  std::vector<t_atom> candidates;
  if (n > 0 && atoms) {
    // A private copy: the filters below get the array and the address of its count, and must not
    // work on the caller's atoms.
    candidates.assign(atoms, atoms + n);
  } else {
    t_qor_int count = 0;
    t_atom *all = nullptr;
    if (jpatcher_getboxes(x, &count, &all) == QOR_ERR_NONE && all) candidates.assign(all, all + count);
    if (all) sysmem_freeptr(all);
  }
  if (candidates.empty()) return nullptr;
  t_symbol *which = view && patcherview_get_presentation(view) ? ps_presentation_rect : ps_patching_rect;
  long k = (long)candidates.size();
  jpatcher_excludeboxes(p, m, exclude, &k, candidates.data());
  t_rect visible;
  // Without a view, or when it cannot give its rectangle, boxes are not limited to the visible
  // area.
  if (view && object_attr_get_rect(view, gensym("visiblecanvasrect"), &visible) == QOR_ERR_NONE)
    jpatcher_rectintersectsboxrect(p, &visible, which, &k, candidates.data());
  t_jpatcher_selector test = mode_test(mode);
  t_jpatcher_edge edge = {which, *px, *py, tolerance};
  if (test) jpatcher_apply_selector(p, test, &edge, &k, candidates.data());
  else k = 0;
  t_object *box = nullptr;
  if (k > 0) jpatcher_nearestbox(x, view, *px, *py, k, candidates.data(), &box);
  if (!box) return nullptr;
  t_rect r = {0, 0, 0, 0};
  jbox_getrect((t_jbox *)box, which, &r);
  // Only one coordinate moves: JPATCHER_SNAP_VCENTER with a box at y = 100 and 20 high sets *py to
  // 110. The default case is JPATCHER_SNAP_HCENTER, as an unknown mode has already returned
  // without a box.
  switch (mode) {
    case JPATCHER_SNAP_LEFT: *px = r.x; break;
    case JPATCHER_SNAP_TOP: *py = r.y; break;
    case JPATCHER_SNAP_RIGHT: *px = r.x + r.width; break;
    case JPATCHER_SNAP_BOTTOM: *py = r.y + r.height; break;
    case JPATCHER_SNAP_VCENTER: *py = r.y + r.height / 2; break;
    default: *px = r.x + r.width / 2; break;
  }
  return box;
}

void jpatcher_snapobjecttoconnection(t_object *x, t_object *box, long n, t_atom *moving, double tolerance,
                                     t_qor_int skipfirst, t_qor_int *index, double *ownx, double *owny,
                                     t_qor_int *atinlet, double *farx, double *fary) {
  // When no cord fits, this is the only result written; the others keep the caller's values.
  if (index) *index = -1;
  if (!x || !box || !index) return;
  auto *p = (t_jpatcher *)x;
  bool heldatinlet = false;
  for (t_object *line : jpatcher_snapshot(p->p_lines)) {
    t_object *src = jpatcher_line_box1(line), *dst = jpatcher_line_box2(line);
    if (box != src && box != dst) continue;
    const bool atdest = box == dst;
    if (jpatchline_get_nummidpoints(line) != 0) continue;
    const t_qor_int number = atdest ? jpatchline_get_inletnum(line) : jpatchline_get_outletnum(line);
    if (skipfirst && number == 0) continue;
    // An equal or higher number replaces the held cord, but an outlet cord never replaces an inlet
    // cord. After outlet 1, inlet 1 takes over and inlet 0 does not.
    if (*index >= 0 && ((!atdest && heldatinlet) || number < *index)) continue;
    // When the box at the other end moves along too, the cord keeps its slant, so it is passed
    // over.
    if (listed(p, atdest ? src : dst, n, moving)) continue;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(line, &sx, &sy);
    jpatchline_get_endpoint(line, &ex, &ey);
    // Only a cord that runs downwards counts, with its ends at most tolerance apart sideways.
    if (!(ey > sy) || std::fabs(ex - sx) > tolerance) continue;
    *index = number;
    heldatinlet = atdest;
    if (atinlet) *atinlet = atdest ? 1 : 0;
    // For a cord from (100, 50) to (103, 120) that ends at box, own is (103, 120) and far is (100,
    // 50); moving box by farx - ownx = -3 makes it vertical.
    if (ownx) *ownx = atdest ? ex : sx;
    if (owny) *owny = atdest ? ey : sy;
    if (farx) *farx = atdest ? sx : ex;
    if (fary) *fary = atdest ? sy : ey;
  }
}
