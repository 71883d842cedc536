// The find bar's messages over the held results, and the tinges that
// highlight boxes. The bar itself lives in the window frame, which is not
// built: without it nothing is shown or searched.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcherview/overlays.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_messages.h"

using qor_view::PatcherComponent;
using qor_view::TingeComponent;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
enum { kFindShown = 0, kFindShownLocked = 1 };

void set_findqelem(t_patcherview *x) {
  if (x && x->v_findqelem) qelem_set((t_qelem *)x->v_findqelem);
}

void pv_updatefind(t_patcherview *x) { set_findqelem(x); }

// Shows the find bar of the main view's window frame; there is none yet.
void patcherview_find(t_patcherview *x) { (void)patcherview_rootview(x); }

void pv_executefind(t_patcherview *x, const char *) {
  if (!x || x->v_locked) return;
  patcherview_find(x);
  set_findqelem(x);
}

t_atom *matches(t_patcherview *x) { return (t_atom *)x->v_findresults1; }

// Selects the given matches, scrolls them into view and focuses the surface.
void select_matches(t_patcherview *x, long count, t_atom *atoms) {
  object_attr_setvalueof(x, sym("selectedboxes"), count, atoms);
  object_method(x, sym("scrollselectedobjectsintoview"), (void *)1);
  if (PatcherComponent *s = surface(x)) s->grabKeyboardFocus();
}

void step(t_patcherview *x, int by) {
  const long n = (long)x->v_findcount1;
  if (by > 0) x->v_findindex = x->v_findindex + 1 >= n ? 0 : x->v_findindex + 1;
  else x->v_findindex = x->v_findindex - 1 < 0 ? n - 1 : x->v_findindex - 1;
  if (n <= 0) return;
  if (x->v_findindex >= 0 && x->v_findindex < n) select_matches(x, 1, &matches(x)[x->v_findindex]);
}

void pv_findnextclicked(t_patcherview *x) { step(x, 1); }
void pv_findprevclicked(t_patcherview *x) { step(x, -1); }

void pv_findselectallclicked(t_patcherview *x) {
  if (x->v_findcount1 > 0) select_matches(x, (long)x->v_findcount1, matches(x));
}

void *pv_tinge(t_patcherview *x, t_qor_int count, t_atom *boxes, t_atom *actions, t_qor_int scroll,
               t_qor_int animate, t_qor_int hold);

void pv_findreturnkeypressed(t_patcherview *x) {
  set_findqelem(x);
  for (t_qor_int i = 0; i < x->v_findcount1; i++) pv_tinge(x, 1, &matches(x)[i], nullptr, 0, 1, 0);
}

void pv_finddoneclicked(t_patcherview *x) {
  if (!x) return;
  x->v_findflags[kFindShown] = 0;
  if (x->v_locked) x->v_findflags[kFindShownLocked] = 0;
}

void pv_findresults1clicked(t_patcherview *, t_qor_int, t_qor_int) {}
// The subpatcher menu needs the find bar's text, which lives in the frame.
void pv_findresults2clicked(t_patcherview *, t_qor_int, t_qor_int) {}
t_qor_int pv_find_enableselectall(t_patcherview *) { return 1; }

void *pv_tinge(t_patcherview *x, t_qor_int count, t_atom *boxes, t_atom *actions, t_qor_int scroll,
               t_qor_int animate, t_qor_int hold) {
  PatcherComponent *s = surface(x);
  if (!x || !count || !boxes || !s) return nullptr;
  std::vector<t_atom> listed;
  for (t_qor_int i = 0; i < count; i++) {
    t_object *box = jpatcher_boxfromatom((t_object *)x->v_patcher, &boxes[i]);
    if (!box) continue;
    int handled = 0;
    if (zgetfn(box, sym("tingeaction"))) object_method(box, sym("tingeaction"), actions ? &actions[i] : nullptr, &handled);
    if (handled) continue;
    t_atom a;
    atom_setobj(&a, box);
    listed.push_back(a);
  }
  if (listed.empty()) return nullptr;
  t_rect span{0, 0, 0, 0};
  jpatcher_boxspan((t_object *)x->v_patcher, (t_object *)x, (t_qor_int)listed.size(), listed.data(), &span);
  if (span.width <= 0 || span.height <= 0) return nullptr;
  TingeComponent *t = s->tinge(span, scroll != 0, animate != 0, hold != 0);
  return hold ? t : nullptr;
}

void pv_fadetinge(t_patcherview *x, TingeComponent *t) {
  if (PatcherComponent *s = surface(x)) s->fadeTinge(t);
}

}  // namespace

void patcherview_clearsearchresults(t_patcherview *x) {
  if (!x) return;
  sysmem_freeptr(x->v_findresults1);
  sysmem_freeptr(x->v_findresults2);
  x->v_findresults1 = x->v_findresults2 = nullptr;
  x->v_findcount1 = x->v_findcount2 = 0;
}

// The search reads the find bar's text from the window frame; without one
// there is no text, so nothing is searched.
void patcherview_findqfn(t_patcherview *x) {
  if (!x || x->v_locked) return;
}

void patcherview_addfindmessages(t_class *c) {
  struct row {
    method fn;
    const char *name;
  };
  const row rows[] = {{QOR_METHOD(pv_updatefind), "updatefind"},
                      {QOR_METHOD(pv_updatefind), "findtextchanged"},
                      {QOR_METHOD(pv_executefind), "executefind"},
                      {QOR_METHOD(pv_findnextclicked), "findnextclicked"},
                      {QOR_METHOD(pv_findprevclicked), "findprevclicked"},
                      {QOR_METHOD(pv_findselectallclicked), "findselectallclicked"},
                      {QOR_METHOD(pv_findreturnkeypressed), "findreturnkeypressed"},
                      {QOR_METHOD(pv_findresults1clicked), "findresults1clicked"},
                      {QOR_METHOD(pv_findresults2clicked), "findresults2clicked"},
                      {QOR_METHOD(pv_finddoneclicked), "finddoneclicked"},
                      {QOR_METHOD(pv_find_enableselectall), "find_enableselectall"},
                      {QOR_METHOD(pv_tinge), "tinge"},
                      {QOR_METHOD(pv_fadetinge), "fadetinge"}};
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, A_CANT, 0);
}
