// The rectangle a view must show for some boxes, or for every box and cord.
#include <algorithm>

#include "core/objects/atom.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

namespace {

void grow(t_rect *span, bool &any, const t_rect &r) {
  if (!any) {
    *span = r;
    any = true;
    return;
  }
  double l = std::min(span->x, r.x), t = std::min(span->y, r.y);
  double rr = std::max(span->x + span->width, r.x + r.width), b = std::max(span->y + span->height, r.y + r.height);
  *span = {l, t, rr - l, b - t};
}

void add_box(t_object *box, t_object *view, t_rect *span, bool &any) {
  if (!box || jbox_hiddenforview((t_jbox *)box, view)) return;
  t_rect r;
  if (jbox_get_rect_for_view(box, view, &r) == QOR_ERR_NONE) grow(span, any, r);
}

}  // namespace

t_qor_err jpatcher_boxspan(t_object *patcher, t_object *view, t_atom_long count, t_atom *boxes, t_rect *rect) {
  if (!patcher || !rect) return QOR_ERR_GENERIC;
  t_rect span{0, 0, 0, 0};
  bool any = false;
  if (count > 0 && boxes) {
    for (t_atom_long i = 0; i < count; i++) add_box(jpatcher_boxfromatom(patcher, &boxes[i]), view, &span, any);
  } else {
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) add_box(b, view, &span, any);
    bool presentation = view && patcherview_get_presentation(view);
    for (t_object *l = jpatcher_get_firstline(patcher); l && !presentation; l = jpatchline_get_nextline(l)) {
      t_rect r;
      jpatchline_getbounds((t_jpatchline *)l, &r);
      grow(&span, any, r);
    }
  }
  *rect = span;
  return QOR_ERR_NONE;
}
