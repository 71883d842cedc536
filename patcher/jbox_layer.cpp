// Box layering: the box's place in its patcher's box list (the drawing order,
// background boxes first) and the background switch.
#include "core/objects/atom.h"
#include "core/runtime/defer.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

struct place {
  t_linklist *list = nullptr;
  t_atom_long i = -1, n = 0, b = 0;
};

place where(t_jbox *x) {
  place p;
  t_jpatcher *pat = jbox_patcher(x);
  if (!pat || !pat->p_boxes) return p;
  p.list = pat->p_boxes;
  p.i = linklist_objptr2index(p.list, x);
  p.n = linklist_getsize(p.list);
  p.b = jpatcher_getbgcount(pat);
  return p;
}

t_qor_err zorder(t_jbox *x) {
  jbox_notice(x, jbox_sym().zorder);
  return QOR_ERR_NONE;
}

typedef t_qor_err (*move_fn)(t_jbox *);

// While the list is being walked, a move runs later on the main thread.
bool deferred(t_jbox *x, move_fn fn) {
  t_jpatcher *p = jbox_patcher(x);
  if (!p || !p->p_boxes || !linklist_isiterating(p->p_boxes)) return false;
  defer_low(x, (method)fn, nullptr, 0, nullptr);
  return true;
}

void reinsert(place &p, t_jbox *x, t_atom_long index) {
  linklist_chuckobject(p.list, x);
  linklist_insertindex(p.list, x, index);
}

}  // namespace

t_qor_err jbox_bringtofront(t_jbox *x) {
  if (deferred(x, jbox_bringtofront)) return QOR_ERR_NONE;
  place p = where(x);
  if (p.i < 0) return QOR_ERR_GENERIC;
  linklist_chuckobject(p.list, x);
  if (x->b_background)
    linklist_insertindex(p.list, x, jpatcher_getbgcount(jbox_patcher(x)));
  else
    linklist_append(p.list, x);
  return zorder(x);
}

t_qor_err jbox_sendtoback(t_jbox *x) {
  if (deferred(x, jbox_sendtoback)) return QOR_ERR_NONE;
  place p = where(x);
  if (p.i < 0) return QOR_ERR_GENERIC;
  linklist_chuckobject(p.list, x);
  linklist_insertindex(p.list, x, x->b_background ? 0 : jpatcher_getbgcount(jbox_patcher(x)));
  return zorder(x);
}

t_qor_err jbox_bringforward(t_jbox *x) {
  if (deferred(x, jbox_bringforward)) return QOR_ERR_NONE;
  place p = where(x);
  if (p.i < 0) return QOR_ERR_GENERIC;
  const t_atom_long limit = x->b_background ? p.b : p.n;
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

t_atom_long jbox_canmoveforward(t_jbox *x) {
  place p = where(x);
  const t_atom_long limit = (x && x->b_background) ? p.b : p.n;
  return (p.i >= 0 && p.i < limit - 1) ? 1 : 0;
}

t_atom_long jbox_canmovebackward(t_jbox *x) {
  place p = where(x);
  return (p.i > 0 && (x->b_background || p.i > p.b)) ? 1 : 0;
}

void jbox_setbackground(t_jbox *x, t_atom_long v) {
  if (!x) return;
  char on = v != 0;
  if (on == x->b_background) return;
  x->b_background = on;
  jbox_sendtoback(x);
  jbox_notice(x, jbox_sym().background);
}

t_qor_err jbox_attr_set_background(t_jbox *x, t_object *, t_atom_long ac, t_atom *av) {
  if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
  jbox_setbackground(x, atom_getlong(av));
  return QOR_ERR_NONE;
}
