// Box rectangles: reading, checking against the size rules, storing; the
// rectangle, position and size attributes; the presentation switch.
#include <cmath>
#include "core/objects/dispatch.h"
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/attr_generation.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

// Holds the rules for a box's patching and presentation rectangles, each named by its symbol. The
// attribute setters come down to jbox_setrect, which fits the rectangle with jbox_checksize,
// stores it if it changed and then notifies. The text sizing functions lay the text out on copies
// of the rectangle and store the outcome afterwards. A symbol that names neither rectangle gives
// null here, which jbox_getrect and jbox_setrect turn into an error.
t_rect *rect_field(t_jbox *x, t_symbol *which) {
  const jbox_symbols &s = jbox_sym();
  if (which == s.patching_rect) return &x->b_patching_rect;
  if (which == s.presentation_rect) return &x->b_presentation_rect;
  return nullptr;
}

// Two values of the attribute-attribute `key` of the box's `patching_size`
// attribute (null for none).
bool size_limit(t_object *size, t_symbol *key, double *w, double *h) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Fewer than two values count as no limit, and w and h are then left as they were.
  bool ok = size && object_attr_getvalueof(size, key, &ac, &av) == QOR_ERR_NONE && ac >= 2 && av;
  if (ok) {
    *w = atom_getfloat(av);
    *h = atom_getfloat(av + 1);
  }
  // The attribute call allocates the values, so they are freed on both outcomes.
  if (av) sysmem_freeptr(av);
  return ok;
}

// The "min" and "max" of a size attribute. Answers read from attributes
// that keep them in their own storage (or that have none) are kept by this
// thread for that attribute until the attribute generation or the class
// cache generation of the size attribute's class moves.
struct size_limits {
  t_object *size = nullptr;
  t_class *size_class = nullptr;
  uint32_t generation = 0, class_generation = 0;
  bool has_min = false, has_max = false;
  double minw = 0, minh = 0, maxw = 0, maxh = 0;
};

// An answer may be kept if the lookup is tabled and the attribute is either absent or read from
// its own storage. One with a getter of its own could answer differently without either generation
// moving.
bool keeps_answers(t_object *size, t_symbol *key) {
  t_object *a = nullptr;
  return attr_access_tabled(size, key, &a) && (!a || attr_reads_own_storage(a));
}

size_limits limits_of(t_object *size) {
  // There is one slot per thread, so keeping the limits of another size attribute replaces these.
  thread_local size_limits kept;
  // The generations are taken before the limits are read. If an attribute changes during the read,
  // the kept entry carries the older number and the next call reads again.
  const uint32_t generation = attr_generation();
  t_class *c = size ? object_class(size) : nullptr;
  const uint32_t class_generation = c ? class_cache_generation(c) : 0;
  if (size && kept.size == size && kept.size_class == c && kept.generation == generation &&
      kept.class_generation == class_generation)
    return kept;
  const jbox_symbols &s = jbox_sym();
  size_limits read;
  read.size = size;
  read.size_class = c;
  read.generation = generation;
  read.class_generation = class_generation;
  read.has_min = size_limit(size, s.min, &read.minw, &read.minh);
  read.has_max = size_limit(size, s.max, &read.maxw, &read.maxh);
  // A class generation of 0 keeps nothing, so such an attribute is read afresh on each call.
  if (size && class_generation && keeps_answers(size, s.min) && keeps_answers(size, s.max)) kept = read;
  return read;
}

bool is_box_of_class(t_object *box, t_symbol *name) { return box && object_classname(box) == name; }

// Repaints every box of the same class as x in x's patcher.
void redraw_peers(t_jbox *x) {
  t_jpatcher *p = jbox_patcher(x);
  // Boxes are not repainted while their patcher is being freed.
  if (!p || p->p_freeing) return;
  t_symbol *cls = object_classname(x);
  linklist_funall(
      p->p_boxes,
      [](void *b, void *arg) -> t_qor_int {
        // Class names are symbols, so comparing the pointers is enough.
        if (object_classname(b) == (t_symbol *)arg) jbox_redraw((t_jbox *)b);
        return 0;
      },
      cls);
}

// After an inlet or outlet box moved inside a subpatcher, its holding box
// re-sorts the matching inlets or outlets.
void resort_container_io(t_jbox *x) {
  const jbox_symbols &s = jbox_sym();
  t_jpatcher *p = jbox_patcher(x);
  // A patcher with no holding box has no inlets or outlets to re-sort.
  if (!p || !p->p_box) return;
  t_jbox *holder = (t_jbox *)p->p_box;
  bool isin = is_box_of_class((t_object *)x, s.inlet), isout = is_box_of_class((t_object *)x, s.outlet);
  if (!isin && !isout) return;
  t_object *io = nullptr;
  if (isin && jinlet_get_inlet((t_object *)x, &io) == QOR_ERR_NONE) jbox_moveinlet(holder, io);
  if (isout && joutlet_get_outlet((t_object *)x, &io) == QOR_ERR_NONE) jbox_moveoutlet(holder, io);
  jbox_redraw(x);
  redraw_peers(x);
}

t_qor_err set_pair(t_jbox *x, t_symbol *which, t_qor_int ac, t_atom *av, bool size) {
  if (!x) return QOR_ERR_GENERIC;
  if (size) {
    // A size needs exactly two atoms. A position passes on at most two, so a single atom moves x
    // and leaves y alone.
    if (ac != 2 || !av) return QOR_ERR_GENERIC;
    t_rect r;
    jbox_getrect(x, which, &r);
    r.width = atom_getfloat(av);
    r.height = atom_getfloat(av + 1);
    return jbox_setrect(x, which, r);
  }
  return jbox_setrect_fromatoms(x, which, ac > 2 ? 2 : ac, av);
}

t_symbol *symbol_arg(t_atom *a) { return (a && a->a_type == A_SYM) ? a->a_w.w_sym : nullptr; }

}  // namespace

// ---- Reading, checking, storing ------------------------------------------------

t_qor_err jbox_getrect(t_jbox *x, t_symbol *which, t_rect *r) {
  if (!x || !r) return QOR_ERR_INVALID_PTR;
  t_rect *f = rect_field(x, which);
  if (!f) return QOR_ERR_GENERIC;
  *r = *f;
  return QOR_ERR_NONE;
}

t_qor_err jbox_checksize(t_jbox *x, t_symbol *which, t_rect *r) {
  if (!x || !r) return QOR_ERR_INVALID_PTR;
  const jbox_symbols &s = jbox_sym();
  // A box outside the presentation holds a zero-sized presentation rectangle, and the limits below
  // must not grow it.
  if (which == s.presentation_rect && !x->b_presentation && r->width == 0 && r->height == 0) return QOR_ERR_NONE;
  if (method oksize = zgetfn((t_object *)x, s.oksize)) {
    // An answer of zero from the box's oksize method ends the check: r stays as that method left
    // it, with neither the limits nor the text layout applied.
    if (!dispatch_call<t_qor_int, t_jbox *, t_rect *, t_symbol *>(oksize, x, r, which)) return QOR_ERR_NONE;
  }
  // The limits come from patching_size for both rectangles, the presentation one included.
  const size_limits limits = limits_of(object_attr_get(x, s.patching_size));
  if (limits.has_min) {
    if (r->width < limits.minw) r->width = limits.minw;
    if (r->height < limits.minh) r->height = limits.minh;
  }
  // The maximum comes after the minimum and so wins where the two cross: a minimum width of 50
  // with a maximum of 40 gives 40.
  if (limits.has_max) {
    if (r->width > limits.maxw) r->width = limits.maxw;
    if (r->height > limits.maxh) r->height = limits.maxh;
  }
  // For a text box that does not grow both ways, the layout decides the height and the requested
  // height is replaced.
  if (x->b_textfield && !x->b_growboth) {
    double lw = r->width, lh = r->height, minw = 0, minh = 0;
    jbox_layout(x, &lw, &lh, nullptr, &minw, &minh);
    // A width below the text's minimum is raised to it, and the text is laid out again because its
    // height depends on the width. With a width of 30 and a minimum of 45, the height stored is
    // the one found at 45.
    if (minw > r->width) {
      r->width = minw;
      lw = r->width;
      lh = r->height;
      jbox_layout(x, &lw, &lh, nullptr, &minw, &minh);
    }
    r->height = lh < minh ? minh : lh;
  }
  return QOR_ERR_NONE;
}

t_qor_err jbox_setrect(t_jbox *x, t_symbol *which, t_rect r) {
  if (!x) return QOR_ERR_INVALID_PTR;
  t_rect *f = rect_field(x, which);
  if (!f) return QOR_ERR_GENERIC;
  jbox_checksize(x, which, &r);
  // The comparison uses the fitted rectangle. A request that the limits pull back to the stored
  // one therefore ends here, with no notice sent.
  if (r.x == f->x && r.y == f->y && r.width == f->width && r.height == f->height) return QOR_ERR_NONE;
  *f = r;
  const bool patching = which == jbox_sym().patching_rect;
  // The inlets and outlets follow the patching rectangle alone. They are brought up to date after
  // the store and before the notice goes out.
  if (patching) jbox_io(x);
  jbox_notice(x, which);
  if (patching) resort_container_io(x);
  return QOR_ERR_NONE;
}

void jbox_validaterects(t_jbox *x) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  // Storing a rectangle over itself runs it through the size rules again. One that still fits is
  // left alone and sends no notice.
  jbox_setrect(x, s.patching_rect, x->b_patching_rect);
  if (x->b_presentation) jbox_setrect(x, s.presentation_rect, x->b_presentation_rect);
}

t_qor_err jbox_setrect_fromatoms(t_jbox *x, t_symbol *which, t_qor_int argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  t_rect r;
  if (jbox_getrect(x, which, &r) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  double *v[4] = {&r.x, &r.y, &r.width, &r.height};
  // Values not given keep their current ones: atoms 10 and 20 on {0, 0, 100, 22} give {10, 20,
  // 100, 22}. Atoms after the fourth are ignored.
  for (t_qor_int i = 0; i < argc && i < 4 && argv; i++) *v[i] = atom_getfloat(argv + i);
  return jbox_setrect(x, which, r);
}

void jbox_setpresentation(t_jbox *x, t_qor_int v) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  char on = v != 0;
  if (on == x->b_presentation) return;
  // The flag goes first, because jbox_checksize looks at it when the presentation rectangle is
  // stored. A box that enters the presentation starts from its patching rectangle, and one that
  // leaves loses its presentation rectangle.
  x->b_presentation = on;
  if (on)
    jbox_setrect(x, s.presentation_rect, x->b_patching_rect);
  else
    x->b_presentation_rect = {0, 0, 0, 0};
  jbox_notice(x, s.presentation);
}

t_symbol *jbox_whichviewrect(t_jbox *, t_qor_int argc, t_atom *argv, t_object **view) {
  const jbox_symbols &s = jbox_sym();
  if (argc < 1 || !argv) return s.patching_rect;
  // A view picks the rectangle by its presentation attribute. It is also handed back through view,
  // which stays untouched for other kinds of atom, so callers that read it must set it beforehand.
  if (argv[0].a_type == A_OBJ) {
    t_object *v = argv[0].a_w.w_obj;
    if (view) *view = v;
    if (!v) return s.patching_rect;
    return object_attr_getchar(v, s.presentation) ? s.presentation_rect : s.patching_rect;
  }
  // A symbol is returned as it stands, even if it names neither rectangle; jbox_getrect rejects it
  // later.
  if (argv[0].a_type == A_SYM) return argv[0].a_w.w_sym ? argv[0].a_w.w_sym : s.patching_rect;
  return s.patching_rect;
}

// ---- Sizing from the class's prototype and from the text ---------------------------

t_qor_err jbox_set_to_defaultsize(t_jbox *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (!x) return QOR_ERR_NONE;
  const jbox_symbols &s = jbox_sym();
  t_dictionary *proto = dictionary_prototypefromclass(object_class(x));
  if (!proto) return QOR_ERR_NONE;
  t_symbol *which = jbox_whichviewrect(x, argc, argv, nullptr);
  double v[4];
  auto read = [&](t_symbol *key) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // Fewer than four values count as missing, and v then keeps its previous contents.
    bool ok = dictionary_getatoms(proto, key, &ac, &av) == QOR_ERR_NONE && ac >= 4;
    if (ok)
      for (int i = 0; i < 4; i++) v[i] = atom_getfloat(av + i);
    return ok;
  };
  // The requested rectangle is tried first, then patching_rect if the presentation was asked for,
  // then rect. The first try alone must have a non-zero width and height. A prototype with
  // presentation_rect 0 0 0 0 and patching_rect 10 10 80 22 therefore gives a presentation size of
  // 80 by 22.
  bool ok = read(which) && v[2] != 0 && v[3] != 0;
  if (!ok && which == s.presentation_rect) ok = read(s.patching_rect);
  if (!ok) ok = read(s.rect);
  if (!ok) return QOR_ERR_NONE;
  double size[2] = {v[2], v[3]};
  if (which == s.patching_rect)
    jbox_set_patching_size((t_object *)x, size);
  else
    jbox_set_presentation_size((t_object *)x, size);
  return QOR_ERR_NONE;
}

t_qor_err jbox_bfixwidth(t_jbox *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (!x || !x->b_textfield) return QOR_ERR_NONE;
  const jbox_symbols &s = jbox_sym();
  t_object *view = nullptr;
  t_symbol *which = jbox_whichviewrect(x, argc, argv, &view);
  t_rect r;
  if (jbox_getrect(x, which, &r) != QOR_ERR_NONE) return QOR_ERR_NONE;
  // A box outside the presentation has no rectangle there to fit.
  if (which == s.presentation_rect && !x->b_presentation && (r.width <= 0 || r.height <= 0)) return QOR_ERR_NONE;
  char *text = nullptr;
  long size = 0;
  object_method(x->b_textfield, s.gettextptr, &text, &size);
  if (!text || !*text) return QOR_ERR_NONE;
  // Without a view the text may run to 600 before it wraps.
  double width = 600.0;
  if (view) {
    t_rect canvas = {0, 0, 0, 0};
    object_method(view, s.getvisiblecanvasrect, &canvas);
    // With a view the text may run to 5 short of the right edge of the visible canvas. For a
    // canvas from 0 to 800 and a box at x 200, that leaves 595.
    width = canvas.x + canvas.width - r.x - 5.0;
  }
  double height = r.height, minw = 0, minh = 0;
  jbox_layout(x, &width, &height, nullptr, &minw, &minh);
  r.height = height < minh ? minh : height;
  // The box gets 2 more than the text width, but at least the width its inlets and outlets need,
  // and the global ratio is applied last. Text 98 wide with an inlet width of 60 and a ratio of
  // 1.5 gives 150.
  double w = width + 2.0, io = jbox_iowidth(x);
  if (w < io) w = io;
  r.width = w * jbox_getfixwidthratio();
  jbox_set_rect_for_sym((t_object *)x, which, &r);
  jbox_notice(x, s.textchanged);
  return QOR_ERR_NONE;
}

namespace {

struct reline_step {
  double width, height;
};

// The width reline settles on: stepping by step from start, the first width
// whose text has the target line count; start when a step passes the
// smallest width or 1200 first (the height is then that last step's). The
// count only falls as the width grows, so the steps are searched by halves
// rather than laid out one by one.
reline_step reline_search(t_jbox *x, double start, double h0, double minw, double step, t_qor_int target) {
  auto measure = [&](long k, t_qor_int *n) {
    // Each layout starts from h0 and its own width, so the steps can be measured in any order.
    double tw = start + step * (double)k, th = h0;
    *n = 0;
    jbox_layout(x, &tw, &th, n, nullptr, nullptr);
    return th;
  };
  auto outside = [&](long k) {
    double w = start + step * (double)k;
    // Written as a negated comparison so that a width that is not a number also counts as outside;
    // otherwise the loop that looks for the last step would not end.
    return !(w >= minw) || w > 1200.0;
  };
  // The last step: the first one outside (one past the start at least).
  long last = 1;
  while (!outside(last)) last++;
  // Whether step k has come to the target or past it.
  auto reached = [&](long k) {
    t_qor_int n = 0;
    measure(k, &n);
    // Widening lowers the count towards the target and narrowing raises it, so the test turns with
    // the sign of step.
    return step > 0 ? n <= target : n >= target;
  };
  // The search finds the smallest step that reaches the target. With start 100, step 2 and target
  // 1, text that first fits on one line at 110 gives step 5, and the last step, 551, is the first
  // one above 1200.
  long lo = 1, hi = last;
  // If even the last step falls short of the target, the search is skipped and that step is the
  // one measured below.
  if (!reached(hi)) lo = hi;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    if (reached(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  t_qor_int n = 0;
  double height = measure(lo, &n);
  // Reaching the target can mean jumping over it. If the count drops from 3 to 1 with a target of
  // 2, the step found has one line, and the start width is returned instead.
  if (n == target) return {start + step * (double)lo, height};
  return {start, measure(last, &n)};
}

}  // namespace

void jbox_reline(t_jbox *x, t_symbol *which, t_qor_int linecount) {
  if (!x || !x->b_textfield) return;
  t_rect r;
  if (jbox_getrect(x, which, &r) != QOR_ERR_NONE) return;
  const double w0 = r.width;
  double h0 = r.height;
  // A line count of 0 means none was given. It aims for one line, but takes the short path below
  // instead of the search.
  const t_qor_int target = linecount ? linecount : 1;
  double lw = w0, lh = h0, minw = 0, minh = 0;
  t_qor_int lines = 0;
  jbox_layout(x, &lw, &lh, &lines, &minw, &minh);
  if (h0 < minh) h0 = minh;
  // The line count is already right, or there is no text to count. The box is widened if the
  // layout asks for more than the present width, and is otherwise left alone.
  if (lines == target || lines == 0) {
    if (lw > w0) {
      r.width = lw;
      r.height = h0;
      jbox_set_rect_for_sym((t_object *)x, which, &r);
    }
    return;
  }
  if (linecount == 0) {
    // With no count given, only text that has just spilled onto a second line is handled. One try
    // is made at 1.2 times the width, such as 120 for 100, and it is dropped if the text still
    // takes two lines.
    if (lines != 2) return;
    lw = w0 * 1.2;
    lh = h0;
    jbox_layout(x, &lw, &lh, &lines, nullptr, nullptr);
    if (lines == 2) return;
    r.width = lw;
    r.height = h0;
    jbox_set_rect_for_sym((t_object *)x, which, &r);
    return;
  }
  // The search does not start below the text's minimum width. Too many lines widen the box in
  // steps of 2, too few narrow it by the same amount.
  const double start = w0 > minw ? w0 : minw;
  const reline_step found = reline_search(x, start, h0, minw, lines > target ? 2.0 : -2.0, target);
  r.width = found.width;
  r.height = found.height;
  jbox_set_rect_for_sym((t_object *)x, which, &r);
  jbox_notice(x, jbox_sym().textchanged);
}

void jbox_fontfixwidth(t_jbox *x, t_symbol *which, t_qor_int linecount, double ratio) {
  if (!x || !x->b_textfield) return;
  // The line count comes first, because the text width used for the ratio is measured in the
  // relined rectangle.
  jbox_reline(x, which, linecount);
  t_rect r;
  if (jbox_getrect(x, which, &r) != QOR_ERR_NONE) return;
  double lw = r.width, lh = r.height;
  jbox_layout(x, &lw, &lh, nullptr, nullptr, nullptr);
  // The ratio is text width over box width, as jbox_measuretext gives it, so dividing restores the
  // old share. Text 50 wide in a box of 100 gives 0.5, and if the new font makes it 60 wide the
  // box becomes 120. A ratio of 0 keeps the relined width.
  if (ratio != 0) r.width = std::ceil(lw / ratio);
  jbox_setrect(x, which, r);
}

void jbox_fontfixwidth_message(t_jbox *x, t_symbol *which, t_qor_int linecount, double *ratio) {
  // The ratio comes by pointer here, and null counts as 0.
  jbox_fontfixwidth(x, which, linecount, ratio ? *ratio : 0.0);
}

void jbox_measuretext(t_jbox *x, t_symbol *which, t_qor_int *lines, double *ratio) {
  // On an early return the outputs are not written, so callers must give them starting values, as
  // jbox_updatefont does with 0.
  if (!x || !x->b_textfield) return;
  t_rect r;
  if (jbox_getrect(x, which, &r) != QOR_ERR_NONE) return;
  double lw = r.width, lh = r.height;
  t_qor_int n = 0;
  jbox_layout(x, &lw, &lh, &n, nullptr, nullptr);
  if (lines) *lines = n;
  if (ratio) *ratio = r.width != 0 ? lw / r.width : 0.0;
}

void jbox_measuretext_message(t_jbox *x, t_symbol *which, t_qor_int *lines, double *ratio) {
  jbox_measuretext(x, which, lines, ratio);
}

void jbox_setrect_scalefontsize(t_jbox *x, t_symbol *which, t_rect r) {
  if (!x) return;
  // Without text, or for a box that grows both ways, the font size stays as it is.
  if (!x->b_textfield || x->b_growboth) {
    jbox_set_rect_for_sym((t_object *)x, which, &r);
    return;
  }
  t_rect old;
  if (jbox_getrect(x, which, &old) != QOR_ERR_NONE) return;
  double lw = old.width, lh = old.height;
  t_qor_int lines = 0;
  // The line count has to be taken under the old font and rectangle; it is what jbox_reline
  // restores at the end.
  jbox_layout(x, &lw, &lh, &lines, nullptr, nullptr);
  // The font grows with the height: size 12 in a box going from 20 to 30 high becomes 18. Changing
  // the font can refit the rectangle, so the requested one is stored after it.
  if (old.height > 0) jbox_set_fontsize((t_object *)x, x->b_fontsize * r.height / old.height);
  jbox_set_rect_for_sym((t_object *)x, which, &r);
  jbox_reline(x, which, lines);
}

// ---- Point and rectangle tests ----------------------------------------------------

t_qor_int jbox_intersectspt(t_jbox *x, t_symbol *which, t_pt pt) {
  t_rect r;
  if (!x || jbox_getrect(x, which, &r) != QOR_ERR_NONE) return 0;
  // The left and top edges belong to the box, the right and bottom edges do not. For {0, 0, 100,
  // 20} the point (0, 0) is a hit and (100, 5) is not. A hit is reported as -1.
  return (pt.x >= r.x && pt.y >= r.y && pt.x < r.x + r.width && pt.y < r.y + r.height) ? -1 : 0;
}

t_qor_int jbox_intersectsrect(t_jbox *x, t_symbol *which, t_rect o) {
  t_rect r;
  if (!x || jbox_getrect(x, which, &r) != QOR_ERR_NONE) return 0;
  // Rectangles that merely share an edge do not count as overlapping. A hit is 1 here, not -1.
  return (o.x < r.x + r.width && r.x < o.x + o.width && o.y < r.y + r.height && r.y < o.y + o.height) ? 1 : 0;
}

t_qor_int jbox_hiddenforview(t_jbox *x, t_object *view) {
  if (!x || !view) return 0;
  const jbox_symbols &s = jbox_sym();
  // A hidden box disappears from locked views alone, so it can still be seen while the patcher is
  // being edited.
  if (x->b_hidden && object_attr_getchar(view, s.locked)) return -1;
  if (object_attr_getchar(view, s.presentation) && !x->b_presentation) return -1;
  return 0;
}

// ---- Attribute setters -----------------------------------------------------------------

t_qor_err jbox_attr_set_patching_rect(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return jbox_setrect_fromatoms(x, jbox_sym().patching_rect, ac, av);
}

t_qor_err jbox_attr_set_presentation_rect(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return jbox_setrect_fromatoms(x, jbox_sym().presentation_rect, ac, av);
}

t_qor_err jbox_attr_set_rect(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  // Both rectangles are set, but the result returned is that of the patching one.
  jbox_setrect_fromatoms(x, jbox_sym().presentation_rect, ac, av);
  return jbox_setrect_fromatoms(x, jbox_sym().patching_rect, ac, av);
}

t_qor_err jbox_attr_set_patching_position(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_pair(x, jbox_sym().patching_rect, ac, av, false);
}

t_qor_err jbox_attr_set_presentation_position(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_pair(x, jbox_sym().presentation_rect, ac, av, false);
}

t_qor_err jbox_attr_set_position(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  set_pair(x, jbox_sym().presentation_rect, ac, av, false);
  return set_pair(x, jbox_sym().patching_rect, ac, av, false);
}

t_qor_err jbox_attr_set_patching_size(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_pair(x, jbox_sym().patching_rect, ac, av, true);
}

t_qor_err jbox_attr_set_presentation_size(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_pair(x, jbox_sym().presentation_rect, ac, av, true);
}

t_qor_err jbox_attr_set_size(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  t_qor_err err = set_pair(x, jbox_sym().presentation_rect, ac, av, true);
  // Unlike rect and position, a failure on the presentation rectangle stops before the patching
  // one is touched.
  if (err != QOR_ERR_NONE) return err;
  return set_pair(x, jbox_sym().patching_rect, ac, av, true);
}

t_qor_err jbox_attr_set_presentation(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setpresentation(x, atom_getlong(av) != 0);
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_fontname(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  t_symbol *name = symbol_arg(av);
  if (!name) return QOR_ERR_GENERIC;
  jbox_updatefont(x, name, x->b_fontsize, x->b_fontface);
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_fontface(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  t_qor_int face;
  if (av->a_type == A_SYM) {
    const char *n = av->a_w.w_sym->s_name;
    // Names other than these three give the plain face, 0.
    face = !strcmp(n, "bold") ? 1 : !strcmp(n, "italic") ? 2 : !strcmp(n, "bold_italic") ? 3 : 0;
  } else if (av->a_type == A_INT) {
    face = av->a_w.w_long;
  } else {
    // Other atom types leave the font alone without reporting an error.
    return QOR_ERR_NONE;
  }
  jbox_updatefont(x, x->b_fontname, x->b_fontsize, face);
  return QOR_ERR_NONE;
}

t_qor_err jbox_attr_set_fontsize(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  // Going through jbox_setfontsize applies the old-format size conversion here too.
  jbox_setfontsize(x, atom_getfloat(av));
  return QOR_ERR_NONE;
}
