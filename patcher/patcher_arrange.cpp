// Moving, sizing, layering and hiding sets of boxes; scaling; the paste offset.
#include "patcher/patcher_arrange.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline.h"

namespace {

// Turns messages that name boxes by atoms into changes of rectangle, layer, background flag or
// font size. Moving and sizing resolve the atoms to a list of boxes and change one rectangle of
// each; the layering and background messages mark the boxes with a temporary bit and walk a copy
// of the patcher's box list. Scaling covers the whole box list and works from the factor last
// stored in the patcher, so calls do not pile up. The rest acts on a single box: the first, the
// newest, the containing or a pasted one.
struct arrange_syms {
  t_symbol *patching_rect = gensym("patching_rect");
  t_symbol *presentation_rect = gensym("presentation_rect");
  t_symbol *bringtofront = gensym("bringtofront");
  t_symbol *sendtoback = gensym("sendtoback");
  t_symbol *bringforward = gensym("bringforward");
  t_symbol *sendbackward = gensym("sendbackward");
  t_symbol *offset = gensym("offset");
  t_symbol *border = gensym("border");
};

const arrange_syms &as() {
  static const arrange_syms s;
  return s;
}

// Any atom that is neither an int nor a float counts as 0, so a symbol in place of a distance
// moves nothing along that axis.
double number(const t_atom &a) {
  if (a.a_type == A_INT) return (double)a.a_w.w_long;
  if (a.a_type == A_FLOAT) return a.a_w.w_float;
  return 0;
}

t_symbol *rectsym_of(const t_atom &a) { return a.a_type == A_SYM ? a.a_w.w_sym : nullptr; }

// Atoms that name no box are dropped, but a box named twice stays in the list twice and is then
// moved or sized twice. The max keeps a negative count from turning into a huge size_t in reserve.
std::vector<t_object *> boxes_of(t_jpatcher *x, long argc, t_atom *argv) {
  std::vector<t_object *> boxes;
  boxes.reserve((size_t)std::max(argc, 0L));
  for (long i = 0; i < argc; i++)
    if (t_object *b = jpatcher_boxofatom(x, &argv[i])) boxes.push_back(b);
  return boxes;
}

// Marks the given boxes with a fresh bit, walks the box list from the back
// or the front and hands each marked box to step, clearing its mark first so
// that a box the step moves further along is not handled twice. The walk
// goes over a copy of the list: the steps move boxes only in the walk's
// direction, so the copy visits the boxes the list itself would.
template <class Step>
void marked_pass(t_jpatcher *x, long argc, t_atom *argv, bool backwards, Step step) {
  // The mark is a bit on the box, so a box named twice is still stepped once. Push and pop must
  // stay paired around the whole walk.
  jpatcher_box_pushtemp(x);
  jpatcher_box_cleartemp(x);
  jpatcher_box_marktemp(x, argc, argv);
  std::vector<t_object *> boxes = jpatcher_snapshot(x->p_boxes);
  // The direction keeps the marked boxes in their own order. With the list A B C and A and B
  // marked, the forward walk to the front gives B C A, then C A B. With B and C marked, the
  // reversed walk to the back gives C A B, then B C A.
  if (backwards) std::reverse(boxes.begin(), boxes.end());
  for (t_object *box : boxes) {
    if (!jpatcher_box_checktemp(x, box)) continue;
    jbox_cleartemp(box, x);
    step(box);
  }
  jpatcher_box_poptemp(x);
}

// What the boxes answer to msg is dropped; a null patcher is the one error.
t_qor_err layering_pass(t_jpatcher *x, long argc, t_atom *argv, t_symbol *msg, bool backwards) {
  if (!x) return QOR_ERR_GENERIC;
  marked_pass(x, argc, argv, backwards, [msg](t_object *box) { object_method(box, msg); });
  return QOR_ERR_NONE;
}

// To the front or the back of the layers: the whole set in one walk when the
// boxes allow it, else box by box.
t_qor_err layer_end_pass(t_jpatcher *x, long argc, t_atom *argv, bool front) {
  if (!x) return QOR_ERR_GENERIC;
  jpatcher_box_pushtemp(x);
  jpatcher_box_cleartemp(x);
  jpatcher_box_marktemp(x, argc, argv);
  // The walk in one go needs the marks, so they are popped after it. When it declines,
  // layering_pass pushes and marks afresh, which is why the pop comes before the fallback.
  const bool done = jbox_movemarked(x, front);
  jpatcher_box_poptemp(x);
  if (done) return QOR_ERR_NONE;
  return layering_pass(x, argc, argv, front ? as().bringtofront : as().sendtoback, !front);
}

double clamp_factor(double f) { return std::min(10.0, std::max(1.0, f)); }

// Scales about the origin, position as well as size: with ratio 2, a box at 10, 20 of 30 by 40
// goes to 20, 40 and becomes 60 by 80. A nonzero answer from jbox_getrect means there is no
// rectangle to scale, and the box is left alone.
void scale_rect(t_object *box, t_symbol *which, double ratio) {
  t_rect r;
  if (jbox_getrect((t_jbox *)box, which, &r)) return;
  r.x *= ratio;
  r.y *= ratio;
  r.width *= ratio;
  r.height *= ratio;
  jbox_setrect((t_jbox *)box, which, r);
}

}  // namespace

// The patcher argument is unused; the box and the rectangle's symbol decide everything. Cord
// midpoints stay put here, as jpatcher_moveboxes takes care of them for a whole set.
t_qor_err jpatcher_movebox(t_jpatcher *, t_object *box, t_symbol *rectsym, double dx, double dy) {
  t_rect r;
  if (!box || jbox_getrect((t_jbox *)box, rectsym, &r)) return QOR_ERR_GENERIC;
  r.x += dx;
  r.y += dy;
  return jbox_setrect((t_jbox *)box, rectsym, r);
}

t_qor_err jpatcher_sizebox(t_jpatcher *, t_object *box, t_symbol *rectsym, double dw, double dh) {
  t_rect r;
  if (!box || jbox_getrect((t_jbox *)box, rectsym, &r)) return QOR_ERR_GENERIC;
  r.width += dw;
  r.height += dh;
  return jbox_setrect((t_jbox *)box, rectsym, r);
}

t_qor_err jpatcher_moveboxes(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  // Four atoms are the rectangle, two distances and at least one box.
  if (!x || argc < 4 || !argv) return QOR_ERR_GENERIC;
  t_symbol *which = rectsym_of(argv[0]);
  const double dx = number(argv[1]), dy = number(argv[2]);
  std::vector<t_object *> boxes = boxes_of(x, argc - 3, argv + 3);
  t_qor_err result = QOR_ERR_NONE;
  // The answer is that of the last box moved, or no error when no atom named a box.
  for (t_object *box : boxes) result = jpatcher_movebox(x, box, which, dx, dy);
  // Symbols are unique, so comparing pointers is enough. Midpoints follow the patching rectangle
  // alone; a move in presentation leaves them.
  if (which == as().patching_rect && !boxes.empty()) {
    // A cord between two moved boxes has its midpoints offset once.
    std::unordered_set<t_object *> moved(boxes.begin(), boxes.end());
    for (t_object *o : jpatcher_snapshot(x->p_lines)) {
      t_jpatchline *line = jpatcher_asline(o);
      // With one end outside the set the midpoints stay where they are, since that end has not
      // moved.
      if (line && jpatchline_getnummidpoints(line) > 0 && moved.count(line->l_box1) && moved.count(line->l_box2))
        jpatchline_offsetmidpoints(line, dx, dy);
    }
  }
  return result;
}

// Changes width and height by a difference and leaves the corner in place, so no midpoints need to
// follow. Unlike jpatcher_moveboxes it does not pass on a box's failure.
t_qor_err jpatcher_sizeboxes(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 4 || !argv) return QOR_ERR_GENERIC;
  t_symbol *which = rectsym_of(argv[0]);
  const double dw = number(argv[1]), dh = number(argv[2]);
  for (t_object *box : boxes_of(x, argc - 3, argv + 3)) jpatcher_sizebox(x, box, which, dw, dh);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_bringtofront(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  return layer_end_pass(x, argc, argv, true);
}

t_qor_err jpatcher_bringforward(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  return layering_pass(x, argc, argv, as().bringforward, false);
}

t_qor_err jpatcher_sendtoback(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  return layer_end_pass(x, argc, argv, false);
}

t_qor_err jpatcher_sendbackward(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  return layering_pass(x, argc, argv, as().sendbackward, true);
}

t_qor_err jpatcher_includebg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  marked_pass(x, argc, argv, true, [](t_object *box) { jbox_set_background(box, 1); });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_excludebg(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  marked_pass(x, argc, argv, true, [](t_object *box) { jbox_set_background(box, 0); });
  return QOR_ERR_NONE;
}

void jpatcher_background(t_jpatcher *x) {
  if (t_object *box = x ? jpatcher_getfirstobject(x) : nullptr) jbox_set_background(box, 1);
}

void jpatcher_noclick(t_jpatcher *x) {
  if (x && x->p_lastnewobject) jbox_set_ignoreclick(x->p_lastnewobject, 1);
}

void *jpatcher_hidden(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) return nullptr;
  // The old value is put back rather than 0, so a "hidden" sent inside another one leaves the flag
  // at 1 for the rest of the outer message. Only the low byte is kept.
  const t_qor_int saved = x->p_hidenextbox & 0xff;
  x->p_hidenextbox = 1;
  void *result = typedmess(&x->p_ob, argv[0].a_w.w_sym, argc - 1, argv + 1);
  x->p_hidenextbox = saved;
  return result;
}

// The factor is absolute, and boxes are changed by its ratio to the stored one. From 2 to 3 the
// ratio is 1.5, so a width of 200 becomes 300; a later 1 brings it back to 100. Storing the
// clamped factor keeps the next divisor at 1 or more.
void jpatcher_scale(t_jpatcher *x, double factor) {
  if (!x) return;
  factor = clamp_factor(factor);
  const double ratio = factor / x->p_scale;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    scale_rect(box, as().patching_rect, ratio);
    scale_rect(box, as().presentation_rect, ratio);
  }
  x->p_scale = factor;
}

// Works like jpatcher_scale with a factor of its own: a font of 12 at factor 1 becomes 36 at 3,
// then 18 at 1.5, where the ratio is 0.5.
void jpatcher_scalefonts(t_jpatcher *x, double factor) {
  if (!x) return;
  factor = clamp_factor(factor);
  const double ratio = factor / x->p_fontscale;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) jbox_set_fontsize(box, jbox_get_fontsize(box) * ratio);
  x->p_fontscale = factor;
}

void jpatcher_offset(t_jpatcher *x, t_qor_int dx, t_qor_int dy) {
  // A patcher without a containing box ignores the message, as does one whose box lacks the
  // attribute.
  if (!x || !x->p_box || !object_attr_get(x->p_box, as().offset)) return;
  const t_qor_int values[2] = {dx, dy};
  object_attr_setlong_array(x->p_box, as().offset, 2, values);
}

void jpatcher_border(t_jpatcher *x, t_qor_int n) {
  if (!x || !x->p_box || !object_attr_get(x->p_box, as().border)) return;
  object_attr_setlong(x->p_box, as().border, n);
}

t_qor_int jpatcher_offsetobject(t_jpatcher *x, t_object *box) {
  // Both parts must be 0 to skip the box; an offset of 0, 15 still applies.
  if (!x || !box || (x->p_pasteoffset.x == 0 && x->p_pasteoffset.y == 0)) return 0;
  t_rect r;
  if (!jbox_getrect((t_jbox *)box, as().patching_rect, &r)) {
    r.x += x->p_pasteoffset.x;
    r.y += x->p_pasteoffset.y;
    jbox_setrect((t_jbox *)box, as().patching_rect, r);
  }
  // A presentation rectangle without a size is no place of its own.
  if (!jbox_getrect((t_jbox *)box, as().presentation_rect, &r) && r.width != 0 && r.height != 0) {
    r.x += x->p_pasteoffset.x;
    r.y += x->p_pasteoffset.y;
    jbox_setrect((t_jbox *)box, as().presentation_rect, r);
  }
  // Tells that an offset was in force, even if neither rectangle could be read.
  return 1;
}

// jpatcher_movebox, jpatcher_sizebox and jpatcher_offsetobject get no message here and are called
// directly.
void jpatcher_arrange_initclass(void) {
  t_class *c = jpatcher_class();
  if (!c) return;
  class_addmethod(c, QOR_METHOD(jpatcher_moveboxes), "moveboxes", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_sizeboxes), "sizeboxes", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_bringtofront), "bringtofront", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_sendtoback), "sendtoback", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_bringforward), "bringforward", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_sendbackward), "sendbackward", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_includebg), "includebg", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_excludebg), "excludebg", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_background), "background", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_noclick), "noclick", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_hidden), "hidden", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_scale), "scale", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_scalefonts), "scalefonts", A_FLOAT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_offset), "offset", A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_border), "border", A_INT, 0);
}
