// Box layering: the box's place in its patcher's box list (the drawing order,
// background boxes first) and the background switch.
#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/defer.h"
#include "core/runtime/sched.h"
#include "core/objects/linklist.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

t_linklist *list_of(t_jbox *x) {
  t_jpatcher *pat = jbox_patcher(x);
  return pat ? pat->p_boxes : nullptr;
}

t_qor_int bgcount(t_jbox *x) { return jpatcher_getbgcount(jbox_patcher(x)); }

struct place {
  t_linklist *list = nullptr;
  t_qor_int i = -1, n = 0, b = 0;
};

place where(t_jbox *x) {
  place p;
  p.list = list_of(x);
  if (!p.list) return p;
  p.i = linklist_objptr2index(p.list, x);
  p.n = linklist_getsize(p.list);
  p.b = bgcount(x);
  return p;
}

t_qor_err zorder(t_jbox *x) {
  jbox_notice(x, jbox_sym().zorder);
  return QOR_ERR_NONE;
}

typedef t_qor_err (*move_fn)(t_jbox *);

// While the list is being walked, a move runs later on the main thread.
bool deferred(t_jbox *x, move_fn fn) {
  t_linklist *list = list_of(x);
  if (!list || !linklist_isiterating(list)) return false;
  sched_purge_set((t_object *)x);  // freeing the box first drops the move
  defer_low(x, QOR_METHOD(fn), nullptr, 0, nullptr);
  return true;
}

void reinsert(place &p, t_jbox *x, t_qor_int index) {
  linklist_chuckobject(p.list, x);
  linklist_insertindex(p.list, x, index);
}

// Takes the box out of its list in one walk; false when it is not there.
bool unlink(t_jbox *x, t_linklist *list) { return list && linklist_chuckobject(list, x) >= 0; }

}  // namespace

// The layer's end is counted after the removal; a foreground box needs no
// count at all.
t_qor_err jbox_bringtofront(t_jbox *x) {
  if (deferred(x, jbox_bringtofront)) return QOR_ERR_NONE;
  t_linklist *list = list_of(x);
  if (!unlink(x, list)) return QOR_ERR_GENERIC;
  if (x->b_background)
    linklist_insertindex(list, x, bgcount(x));
  else
    linklist_append(list, x);
  return zorder(x);
}

t_qor_err jbox_sendtoback(t_jbox *x) {
  if (deferred(x, jbox_sendtoback)) return QOR_ERR_NONE;
  t_linklist *list = list_of(x);
  if (!unlink(x, list)) return QOR_ERR_GENERIC;
  linklist_insertindex(list, x, x->b_background ? 0 : bgcount(x));
  return zorder(x);
}

t_qor_err jbox_bringforward(t_jbox *x) {
  if (deferred(x, jbox_bringforward)) return QOR_ERR_NONE;
  place p = where(x);
  if (p.i < 0) return QOR_ERR_GENERIC;
  const t_qor_int limit = x->b_background ? p.b : p.n;
  if (p.i < limit - 1) reinsert(p, x, p.i + 1);
  return zorder(x);
}

t_qor_err jbox_sendbackward(t_jbox *x) {
  if (deferred(x, jbox_sendbackward)) return QOR_ERR_NONE;
  place p = where(x);
  if (p.i <= 0) return QOR_ERR_GENERIC;
  if (x->b_background || p.i > p.b) reinsert(p, x, p.i - 1);
  return zorder(x);
}

t_qor_err jbox_orderbefore(t_jbox *x, t_jbox *other) {
  if (!other) return jbox_bringtofront(x);
  place p = where(x);
  if (p.i < 0 || !other || other->b_patcher != x->b_patcher) return QOR_ERR_GENERIC;
  t_llelem *moved = linklist_movebeforeobjptr(p.list, x, other);
  zorder(x);
  return moved ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err jbox_orderafter(t_jbox *x, t_jbox *other) {
  if (!other) return jbox_sendtoback(x);
  place p = where(x);
  if (p.i < 0 || other->b_patcher != x->b_patcher) return QOR_ERR_GENERIC;
  t_llelem *moved = linklist_moveafterobjptr(p.list, x, other);
  zorder(x);
  return moved ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err jbox_orderdecrement(t_jbox *x) {
  place p = where(x);
  if (p.i <= 0) return QOR_ERR_GENERIC;
  return jbox_orderbefore(x, (t_jbox *)linklist_getindex(p.list, p.i - 1));
}

t_qor_err jbox_orderincrement(t_jbox *x) {
  place p = where(x);
  if (p.i < 0 || p.i + 1 >= p.n) return QOR_ERR_GENERIC;
  return jbox_orderafter(x, (t_jbox *)linklist_getindex(p.list, p.i + 1));
}

t_qor_int jbox_canmoveforward(t_jbox *x) {
  place p = where(x);
  const t_qor_int limit = (x && x->b_background) ? p.b : p.n;
  return (p.i >= 0 && p.i < limit - 1) ? 1 : 0;
}

t_qor_int jbox_canmovebackward(t_jbox *x) {
  place p = where(x);
  return (p.i > 0 && (x->b_background || p.i > p.b)) ? 1 : 0;
}

void jbox_setbackground(t_jbox *x, t_qor_int v) {
  if (!x) return;
  char on = v != 0;
  if (on == x->b_background) return;
  x->b_background = on;
  jbox_sendtoback(x);
  jbox_notice(x, jbox_sym().background);
}

t_qor_err jbox_attr_set_background(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setbackground(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

namespace {

// The list's nodes in order, read in one walk.
std::vector<t_llelem *> nodes_of(t_linklist *list) {
  std::vector<t_llelem *> nodes;
  nodes.reserve((size_t)linklist_getsize(list));
  for (t_llelem *n = linklist_index2ptr(list, 0); n; n = n->next) nodes.push_back(n);
  return nodes;
}

t_jbox *box_of(t_llelem *n) { return (t_jbox *)n->thing; }

}  // namespace

bool jbox_movemarked(t_jpatcher *p, bool front) {
  t_linklist *list = p ? p->p_boxes : nullptr;
  if (!list || linklist_isiterating(list)) return false;
  t_symbol *msg = front ? gensym("bringtofront") : gensym("sendtoback");
  const method standard = front ? QOR_METHOD(jbox_bringtofront) : QOR_METHOD(jbox_sendtoback);
  std::vector<t_llelem *> nodes = nodes_of(list);
  // Each layer is the kept boxes and the moved ones, each group in list order.
  std::vector<t_llelem *> moved, moved_bg, moved_fg;
  t_llelem *first_kept_bg = nullptr, *first_kept_fg = nullptr;
  bool seen_fg = false;
  for (t_llelem *n : nodes) {
    t_jbox *b = box_of(n);
    if (b->b_background && seen_fg) return false;  // layers out of order: box by box
    seen_fg = seen_fg || !b->b_background;
    if (!jpatcher_box_checktemp(p, (t_object *)b)) {
      if (b->b_background && !first_kept_bg) first_kept_bg = n;
      if (!b->b_background && !first_kept_fg) first_kept_fg = n;
      continue;
    }
    if (zgetfn((t_object *)b, msg) != standard) return false;  // a class of its own: box by box
    (b->b_background ? moved_bg : moved_fg).push_back(n);
    moved.push_back(n);
  }
  for (t_llelem *n : moved) {
    jbox_cleartemp((t_object *)box_of(n), p);
    linklist_removenode(list, n);
  }
  if (front) {
    // Background [kept, moved], then foreground [kept, moved].
    for (t_llelem *n : moved_fg) linklist_appendnode(list, n);
    t_llelem *fg_start = first_kept_fg ? first_kept_fg : (moved_fg.empty() ? nullptr : moved_fg.front());
    for (t_llelem *n : moved_bg) linklist_insertnodeptr(list, n, fg_start);
  } else {
    // Background [moved, kept], then foreground [moved, kept].
    for (t_llelem *n : moved_fg) linklist_insertnodeptr(list, n, first_kept_fg);
    t_llelem *fg_start = moved_fg.empty() ? first_kept_fg : moved_fg.front();
    for (t_llelem *n : moved_bg) linklist_insertnodeptr(list, n, first_kept_bg ? first_kept_bg : fg_start);
  }
  // Notices in the order the box-by-box walk raises them.
  if (!front) std::reverse(moved.begin(), moved.end());
  for (t_llelem *n : moved) zorder(box_of(n));
  return true;
}
