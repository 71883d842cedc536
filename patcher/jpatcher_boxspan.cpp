// The rectangle a view must show for some boxes, or for every box and cord.
#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/linklist.h"
#include "core/runtime/sysmem.h"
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

// Cords and held objects named by the atoms are no boxes: only interface
// classes are read as boxes.
void add_box(t_object *box, t_object *view, t_rect *span, bool &any) {
  if (!box || !class_is_ui(object_class(box)) || jbox_hiddenforview((t_jbox *)box, view)) return;
  t_rect r;
  if (jbox_get_rect_for_view(box, view, &r) == QOR_ERR_NONE) grow(span, any, r);
}

// The list's members in order, read in one pass (a walk by neighbour or index
// searches the list for every member).
std::vector<t_object *> members(t_linklist *list) {
  std::vector<t_object *> all(list ? (size_t)linklist_getsize(list) : 0);
  if (!all.empty()) all.resize((size_t)linklist_makearray(list, (void **)all.data(), (t_qor_int)all.size()));
  return all;
}

}  // namespace

t_qor_err jpatcher_boxspan(t_object *patcher, t_object *view, t_qor_int count, t_atom *boxes, t_rect *rect) {
  if (!patcher || !rect) return QOR_ERR_GENERIC;
  auto *p = (t_jpatcher *)patcher;
  std::vector<t_atom> listed;
  if (count > 0 && boxes) {
    listed.assign(boxes, boxes + count);
  } else {
    for (t_object *b : members(p->p_boxes)) {
      t_atom a;
      atom_setobj(&a, b);
      listed.push_back(a);
    }
  }
  t_rect span{0, 0, 0, 0};
  bool any = false;
  for (t_atom &a : listed) add_box(jpatcher_boxfromatom(patcher, &a), view, &span, any);
  // The cords within the listed boxes; a locked view leaves hidden cords out.
  if (!listed.empty() && !(view && patcherview_get_presentation(view))) {
    long n = 0;
    t_atom *lines = nullptr;
    jpatcher_getfullyconnectedlines(p, (long)listed.size(), listed.data(), &n, &lines);
    const bool locked = view && patcherview_get_locked(view);
    for (long i = 0; i < n; i++) {
      auto *l = (t_object *)atom_getobj(&lines[i]);
      if (!l || (locked && jpatchline_get_hidden(l))) continue;
      t_rect r;
      jpatchline_getbounds((t_jpatchline *)l, &r);
      grow(&span, any, r);
    }
    if (lines) sysmem_freeptr(lines);
  }
  *rect = span;
  return QOR_ERR_NONE;
}
