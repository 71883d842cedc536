// Lining up, aligning and spacing boxes, straightening first-outlet and
// first-inlet cords, and moving new boxes clear of the others. Every move is
// an undoable rectangle change inside one transaction per operation.
#include "patcher/controller.h"

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

namespace {

// Pairs a box with its own copy of the rectangle, so changing r moves nothing until set_rect
// writes it back.
struct placed {
  t_object *box;
  t_rect r;
};

// The result can be shorter than n, because boxes whose rectname rectangle cannot be read are
// dropped. Callers therefore test the vector, not the atom count, before they rely on it.
std::vector<placed> rects_of(t_jpatchercontroller *x, t_symbol *rectname, long n, t_atom *boxes) {
  std::vector<placed> out;
  for (t_object *b : controller_found(x, n, boxes)) {
    t_rect r{};
    if (jbox_get_rect_for_sym(b, rectname, &r) == QOR_ERR_NONE) out.push_back({b, r});
  }
  return out;
}

// The whole rectangle goes through the controller rather than straight to the box, which is what
// puts the move into the open transaction. Call it only between begin and end.
void set_rect(t_jpatchercontroller *x, t_symbol *rectname, const placed &p) {
  jpatchercontroller_setboxrect(x, 1, p.box, rectname, &p.r);
}

// The bounds start inverted so that the first box replaces all four; this holds for coordinates
// within 1e10 of zero. An empty list leaves left at 1e10 and right at -1e10.
struct edges {
  double left = 1e10, top = 1e10, right = -1e10, bottom = -1e10, widths = 0, heights = 0;
};

// The right and bottom bounds include the box size. Boxes at x 10 with width 20 and at x 50 with
// width 30 give left 10, right 80 and widths 50.
edges edges_of(const std::vector<placed> &boxes) {
  edges e;
  for (const placed &p : boxes) {
    e.left = std::min(e.left, p.r.x);
    e.top = std::min(e.top, p.r.y);
    e.right = std::max(e.right, p.r.x + p.r.width);
    e.bottom = std::max(e.bottom, p.r.y + p.r.height);
    e.widths += p.r.width;
    e.heights += p.r.height;
  }
  return e;
}

// Atoms: rectname, boxes. A row when the horizontal spread is larger, else a column.
t_qor_err alignboxes_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  // Fewer than three atoms means fewer than two boxes, which counts as success with nothing to do.
  if (!x || argc < 3 || !argv || !controller_sym(argv[0])) return QOR_ERR_NONE;
  t_symbol *rectname = controller_sym(argv[0]);
  std::vector<placed> boxes = rects_of(x, rectname, argc - 1, argv + 1);
  if (boxes.empty()) return QOR_ERR_NONE;
  // Only top left corners are compared here, unlike in edges_of, so the size of a box has no say
  // in choosing row or column.
  double minx = 1e10, maxx = -1e10, miny = 1e10, maxy = -1e10;
  for (const placed &p : boxes) {
    minx = std::min(minx, p.r.x);
    maxx = std::max(maxx, p.r.x);
    miny = std::min(miny, p.r.y);
    maxy = std::max(maxy, p.r.y);
  }
  // Corners at (0, 0) and (100, 20) spread 100 across and 20 down, so they form a row. Equal
  // spreads give a column.
  const bool row = maxx - minx > maxy - miny;
  double target = 0;
  // The leftmost box of a row lends its y, the topmost box of a column its x; on a tie the first
  // in list order wins. The exact comparison is sound because the minimum was copied from one of
  // these same values.
  for (const placed &p : boxes)
    if ((row ? p.r.x : p.r.y) == (row ? minx : miny)) {
      target = row ? p.r.y : p.r.x;
      break;
    }
  jpatchercontroller_begintransaction_command(x, gensym("lineup"));
  for (placed &p : boxes) {
    (row ? p.r.y : p.r.x) = target;
    set_rect(x, rectname, p);
  }
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Atoms: rectname, mode, boxes.
t_qor_err alignboxes_specific_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 4 || !argv || !controller_sym(argv[0])) return QOR_ERR_NONE;
  t_symbol *rectname = controller_sym(argv[0]);
  t_symbol *mode = controller_sym(argv[1]);
  std::vector<placed> boxes = rects_of(x, rectname, argc - 2, argv + 2);
  // Measured once before anything moves, so that every box is aligned to the same frame. With left
  // 10 and right 80, align_center puts a box of width 20 at 45 - 10 = 35.
  const edges e = edges_of(boxes);
  jpatchercontroller_begintransaction_submenu_command(x, gensym("alignmenu"), mode);
  for (placed &p : boxes) {
    if (mode == gensym("align_left"))
      p.r.x = e.left;
    else if (mode == gensym("align_center"))
      p.r.x = (e.left + e.right) / 2 - p.r.width / 2;
    else if (mode == gensym("align_right"))
      p.r.x = e.right - p.r.width;
    else if (mode == gensym("align_top"))
      p.r.y = e.top;
    else if (mode == gensym("align_middle"))
      p.r.y = (e.top + e.bottom) / 2 - p.r.height / 2;
    else if (mode == gensym("align_bottom"))
      p.r.y = e.bottom - p.r.height;
    else
      p.r.y = e.left;
    set_rect(x, rectname, p);
  }
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Atoms: rectname, direction, boxes. The first box in order stays; the others
// follow it with equal gaps.
t_qor_err distribute_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 5 || !argv || !controller_sym(argv[0])) return QOR_ERR_NONE;
  t_symbol *rectname = controller_sym(argv[0]);
  t_symbol *direction = controller_sym(argv[1]);
  std::vector<placed> boxes = rects_of(x, rectname, argc - 2, argv + 2);
  // The lookup may have dropped boxes, and a single one left would make the divisor below zero.
  if (boxes.size() < 2) return QOR_ERR_NONE;
  const edges e = edges_of(boxes);
  const double between = (double)(boxes.size() - 1);
  const bool horizontal = direction == gensym("distribute_horizontally");
  double gap = 0;
  if (horizontal) {
    // The free space is shared among the gaps between neighbours: widths 20, 30 and 10 in a span
    // from 0 to 100 leave 40, so each of the two gaps is 20.
    gap = (e.right - e.left - e.widths) / between;
    std::stable_sort(boxes.begin(), boxes.end(), [](const placed &a, const placed &b) { return a.r.x < b.r.x; });
  } else if (direction == gensym("distribute_vertically")) {
    gap = (e.bottom - e.top - e.heights) / between;
    std::stable_sort(boxes.begin(), boxes.end(), [](const placed &a, const placed &b) { return a.r.y < b.r.y; });
  } else {
    gap = e.right;
  }
  // Overlapping boxes give a negative gap. Clamped to 0, they are packed edge to edge and may
  // reach past the old span: two boxes of width 60 in a span of 100 end at 120.
  if (gap < 0) gap = 0;
  jpatchercontroller_begintransaction_submenu_command(x, gensym("distributemenu"), direction);
  // The sort must come first, since boxes[0] is the one that stays. With widths 20, 30 and 10 from
  // x 0 and a gap of 20, the others land at 40 and 90, and the last ends at 100.
  double at = horizontal ? boxes[0].r.x + boxes[0].r.width + gap : boxes[0].r.y + boxes[0].r.height + gap;
  for (size_t i = 1; i < boxes.size(); i++) {
    placed &p = boxes[i];
    (horizontal ? p.r.x : p.r.y) = at;
    at += (horizontal ? p.r.width : p.r.height) + gap;
    set_rect(x, rectname, p);
  }
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Gives the horizontal centre of an inlet or outlet in patcher coordinates, by adding its
// placement within the box to the left edge of the box.
double io_centre(t_object *box, t_qor_int index, bool outlet) {
  t_rect box_r{}, io{};
  jbox_get_rect_for_sym(box, gensym("patching_rect"), &box_r);
  double corner = 0;
  jbox_ioplacement((t_jbox *)box, nullptr, index, &io, &corner, outlet ? 1 : 0);
  return box_r.x + io.x + io.width / 2;
}

// Reads the rectangle afresh each time, so a box shifted for an earlier cord moves on from its
// present place.
void shift_box(t_jpatchercontroller *x, t_object *box, double dx) {
  t_rect r{};
  jbox_get_rect_for_sym(box, gensym("patching_rect"), &r);
  r.x += dx;
  jpatchercontroller_setboxrect(x, 1, box, gensym("patching_rect"), &r);
}

// A box that served as the fixed end of a cord is not moved again in the run.
t_qor_err alignconnections_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  t_jpatcher *p = controller_patcher(x);
  long count = 0;
  t_atom *cords = nullptr;
  // The cord array belongs to this function from here on and is freed after the loop.
  const t_qor_err err = jpatcher_getfullyconnectedlines(p, argc, argv, &count, &cords);
  if (err) return err;
  std::vector<t_object *> fixed;
  auto is_fixed = [&](t_object *b) { return std::find(fixed.begin(), fixed.end(), b) != fixed.end(); };
  bool open = false;
  for (long i = 0; i < count; i++) {
    t_object *cord = (t_object *)atom_getobj(&cords[i]);
    t_object *src = jpatchline_get_box1(cord), *dst = jpatchline_get_box2(cord);
    const t_qor_int outlet = jpatchline_get_outletnum(cord), inlet = jpatchline_get_inletnum(cord);
    // A cord counts when it uses the first outlet or the first inlet; one that uses neither is
    // left as it is.
    if (!src || !dst || (outlet != 0 && inlet != 0)) continue;
    // The distance the destination must move right to sit under the outlet; the source would move
    // by the opposite. Centres at 120 and 100 give 20, so the destination moves by 20 or the
    // source by -20.
    const double d = io_centre(src, outlet, true) - io_centre(dst, inlet, false);
    // Opened at the first cord that qualifies, so a run with none leaves no transaction behind.
    if (!open) open = jpatchercontroller_begintransaction_command(x, gensym("lineupconnections")) == QOR_ERR_NONE;
    if (inlet == 0) {
      // For cords A to B and then B to C, B moves under A and C then follows B's new place. In the
      // other order B is already fixed by its cord to C, so the cord from A is skipped.
      if (is_fixed(dst)) continue;
      fixed.push_back(src);
      shift_box(x, dst, d);
    } else {
      if (is_fixed(src)) continue;
      fixed.push_back(dst);
      shift_box(x, src, -d);
    }
  }
  if (cords) sysmem_freeptr(cords);
  if (open) jpatchercontroller_endtransaction(x);
  return err;
}

}  // namespace

// Packs the arguments in the order the worker reads them, the rectangle name first and the boxes
// after it.
t_qor_err jpatchercontroller_alignboxes(t_jpatchercontroller *x, t_symbol *rectname, t_qor_int n, t_atom *boxes) {
  std::vector<t_atom> a(1);
  atom_setsym(&a[0], rectname);
  for (const t_atom &b : controller_atoms(n, boxes)) a.push_back(b);
  return alignboxes_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_alignboxes_specific(t_jpatchercontroller *x, t_symbol *rectname, t_symbol *mode,
                                                 t_qor_int n, t_atom *boxes) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], rectname);
  atom_setsym(&a[1], mode);
  for (const t_atom &b : controller_atoms(n, boxes)) a.push_back(b);
  return alignboxes_specific_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_distribute(t_jpatchercontroller *x, t_symbol *rectname, t_symbol *direction,
                                       t_qor_int n, t_atom *boxes) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], rectname);
  atom_setsym(&a[1], direction);
  for (const t_atom &b : controller_atoms(n, boxes)) a.push_back(b);
  return distribute_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_alignconnections(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes) {
  return controller_callworker(x, alignconnections_imp, n, boxes);
}

// Moves the boxes as one group, and only to the right, until their common span meets no other box.
t_qor_err jpatchercontroller_movetoavoidcollision(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                                  t_object *view) {
  if (!x || n <= 0 || !boxes) return QOR_ERR_GENERIC;
  t_jpatcher *p = controller_patcher(x);
  t_symbol *rectname = gensym(view && patcherview_get_presentation(view) ? "presentation_rect" : "patching_rect");
  t_rect span{};
  jpatcher_boxspan(x->c_patcher, view, n, boxes, &span);
  // A margin of 3 on each side keeps the moved boxes from ending up flush against a neighbour.
  span = {span.x - 3, span.y - 3, span.width + 6, span.height + 6};
  t_qor_int total = 0;
  t_atom *all = nullptr;
  jpatcher_getboxes(x->c_patcher, &total, &all);
  if (total <= 0) {
    if (all) sysmem_freeptr(all);
    return QOR_ERR_NONE;
  }
  long others = (long)total;
  // Takes the moving boxes out of the array and lowers the count to match; otherwise they would
  // collide with themselves.
  const t_qor_err err = jpatcher_excludeboxes(p, (long)n, boxes, &others, all);
  if (err) {
    sysmem_freeptr(all);
    return err;
  }
  t_rect probe = span;
  double dx = 0;
  for (;;) {
    // Only the boxes that are not moving are tested.
    std::vector<placed> colliding;
    for (long i = 0; i < others; i++) {
      t_object *b = (t_object *)atom_getobj(&all[i]);
      t_rect r{};
      if (!b || jbox_get_rect_for_sym(b, rectname, &r)) continue;
      // The comparisons are strict, so touching edges do not collide. The loop needs this, because
      // the probe is placed exactly on the right edge of what it hit.
      const bool meets = r.width > 0 && r.height > 0 && probe.width > 0 && probe.height > 0 &&
                         r.x < probe.x + probe.width && probe.x < r.x + r.width && r.y < probe.y + probe.height &&
                         probe.y < r.y + r.height;
      if (meets) colliding.push_back({b, r});
    }
    if (colliding.empty()) break;
    // Every collider ends to the right of probe.x, so each pass moves the probe forward and the
    // loop must end. A box at 100 has its probe at 97; a collider ending at 130 gives dx 33, and
    // the box lands at 133.
    probe.x = edges_of(colliding).right;
    dx = probe.x - span.x;
    // When no room is found within 500 units, the boxes stay where they are instead of moving part
    // of the way.
    if (dx > 500) {
      dx = 0;
      break;
    }
  }
  sysmem_freeptr(all);
  if (dx != 0) return jpatchercontroller_moveboxes(x, n, boxes, rectname, dx, 0);
  return QOR_ERR_NONE;
}

void controller_add_layout_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {alignboxes_imp, "alignboxes"},
      {alignboxes_specific_imp, "alignboxes_specific"},
      {distribute_imp, "distribute"},
      {alignconnections_imp, "alignconnections"},
  };
  controller_addworkers(c, workers);
}
