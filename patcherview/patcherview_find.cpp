// The find bar's messages, the search over the patcher and its subpatchers,
// the held results, and the tinges that highlight boxes. The bar lives in the
// main view's window frame: without one nothing is shown or searched.
#include <cstdio>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcherview/overlays.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_messages.h"
#include "settings/preferences.h"
#include "ui/findbar.h"
#include "ui/patcherframe.h"
#include "ui/patchertabs.h"

using qor_view::PatcherComponent;
using qor_view::TingeComponent;

namespace {

// Connects the find bar to a patcher view. A search asks the patcher for its matches and stores
// two arrays on the view, one of matching boxes and one of id and count pairs for subpatchers;
// stepping, selecting, tinging and the subpatcher menu all read these. The view owns both arrays,
// and their counts must change together with them. The bar's clicks arrive as messages registered
// at the end, and opening a subpatcher's matches repeats the search in that patcher's view.
t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
// Positions in the view's v_findflags. Showing the bar sets the first, and the second as well when
// the view is locked.
enum { kFindShown = 0, kFindShownLocked = 1 };

// Sets the view's queue element and does no searching itself; a view without one ignores the
// request.
void set_findqelem(t_patcherview *x) {
  if (x && x->v_findqelem) qelem_set((t_qelem *)x->v_findqelem);
}

void pv_updatefind(t_patcherview *x) { set_findqelem(x); }

// The bar is shown before the text is set, and the search is queued last so that it finds the new
// text. A locked view ignores the message, so callers unlock it first.
void pv_executefind(t_patcherview *x, const char *text) {
  if (!x || x->v_locked) return;
  patcherview_find(x);
  object_method(x, sym("setfindtext"), (void *)(text ? text : ""));
  set_findqelem(x);
}

// One atom for each match, v_findcount1 in all, in a form that can be set as the selection
// directly.
t_atom *matches(t_patcherview *x) { return (t_atom *)x->v_findresults1; }

// Selects the given matches, scrolls them into view and focuses the surface.
void select_matches(t_patcherview *x, long count, t_atom *atoms) {
  // The selection comes first, because the scrolling message acts on whatever is selected.
  object_attr_setvalueof(x, sym("selectedboxes"), count, atoms);
  object_method(x, sym("scrollselectedobjectsintoview"), (void *)1);
  if (PatcherComponent *s = surface(x)) s->grabKeyboardFocus();
}

// The index moves with wrap-around; an index left past a shorter new list
// selects nothing until it is back inside.
void step(t_patcherview *x, int by) {
  const long n = (long)x->v_findcount1;
  // With 3 matches, a step forward from 2 gives 0 and a step back from 0 gives 2. From a leftover
  // 7, forward gives 0 at once, while back gives 6 and selects nothing.
  if (by > 0) x->v_findindex = x->v_findindex + 1 >= n ? 0 : x->v_findindex + 1;
  else x->v_findindex = x->v_findindex - 1 < 0 ? n - 1 : x->v_findindex - 1;
  // Without matches a step back leaves -1, from which the next step forward lands on the first
  // match of a new list.
  if (n <= 0) return;
  if (x->v_findindex >= 0 && x->v_findindex < n) select_matches(x, 1, &matches(x)[x->v_findindex]);
}

void pv_findnextclicked(t_patcherview *x) { patcherview_findnext(x); }
void pv_findprevclicked(t_patcherview *x) { patcherview_findprev(x); }

void pv_findselectallclicked(t_patcherview *x) {
  if (x->v_findcount1 > 0) select_matches(x, (long)x->v_findcount1, matches(x));
}

// The box an atom of "tinge" names: a box id, a moniker or a box itself, or
// the box recorded under "#B" by an object it holds; none for anything else.
t_object *tinged_box(t_object *patcher, t_atom *a) {
  t_object *box = jpatcher_boxfromatom(patcher, a);
  if (box || atom_gettype(a) != A_OBJ) return box;
  t_object *holder = nullptr;
  // The lookup returns nonzero on failure. What it finds goes through jpatcher_boxfromatom again,
  // so the result is a box of this patcher.
  if (object_obex_lookup((t_object *)atom_getobj(a), sym("#B"), &holder) || !holder) return nullptr;
  t_atom b;
  atom_setobj(&b, holder);
  return jpatcher_boxfromatom(patcher, &b);
}

void *pv_tinge(t_patcherview *x, t_qor_int count, t_atom *boxes, t_atom *actions, t_qor_int scroll,
               t_qor_int animate, t_qor_int hold);

// Tinges the matches held now, without waiting for the search it queues. One call per match gives
// each box its own highlight, where a single call would cover their common span.
void pv_findreturnkeypressed(t_patcherview *x) {
  set_findqelem(x);
  for (t_qor_int i = 0; i < x->v_findcount1; i++) pv_tinge(x, 1, &matches(x)[i], nullptr, 0, 1, 0);
}

// Goes through the root view, since the view at hand may be nested and have no frame of its own.
PatcherFrameComponent *main_frame(t_patcherview *x) {
  t_patcherview *m = patcherview_rootview(x);
  return m ? (PatcherFrameComponent *)m->v_framecomponent : nullptr;
}

void pv_finddoneclicked(t_patcherview *x) {
  if (!x) return;
  x->v_findflags[kFindShown] = 0;
  if (x->v_locked) x->v_findflags[kFindShownLocked] = 0;
  if (PatcherFrameComponent *f = main_frame(x)) f->setFindVisible(false, false);
}

void pv_findresults1clicked(t_patcherview *, t_qor_int, t_qor_int) {}

// Two atoms for each subpatcher, its id at 2i and its number of matches at 2i + 1; the second one
// takes atoms 2 and 3.
t_atom *subpatchers(t_patcherview *x) { return (t_atom *)x->v_findresults2; }

// The one subpatcher, else the one chosen from the menu; -1 for none.
long choose_subpatcher(t_patcherview *x, t_qor_int sx, t_qor_int sy) {
  if (x->v_findcount2 == 1) return 0;
  t_jpopupmenu *menu = patcherview_findsubpatchermenu(x);
  if (!menu) return -1;
  const t_qor_int chosen = jpopupmenu_popup(menu, (double)sx, (double)sy, 1);
  jpopupmenu_destroy(menu);
  // Menu items are numbered from 1, so choosing 3 gives index 2, and a result of 0 or out of range
  // means none.
  return chosen > 0 && chosen <= x->v_findcount2 ? (long)chosen - 1 : -1;
}

void pv_findresults2clicked(t_patcherview *x, t_qor_int sx, t_qor_int sy) {
  if (!x || x->v_findcount2 <= 0 || !subpatchers(x)) return;
  const long index = choose_subpatcher(x, sx, sy);
  if (index < 0) return;
  // Results hold ids and not pointers, so a subpatcher that can no longer be found is simply
  // skipped.
  t_jpatcher *sub = jpatcher_getpatcherfromid(atom_getsym(&subpatchers(x)[2 * index]));
  if (!sub) return;
  t_object *target = jpatcher_getfirstview(sub);
  PatcherFrameComponent *f = main_frame(x);
  PatcherTabbedComponent *tabs = f ? f->getTabbedComponent() : nullptr;
  // A tab is used only when this view is the root view and the target already has one; otherwise
  // the subpatcher is asked to show itself.
  const int tab = target && tabs && patcherview_rootview(x) == x ? tabs->getIndexForPatcherview(target) : -1;
  if (tab >= 0) {
    tabs->setCurrentTabIndex(tab);
  } else {
    object_method(sub, sym("vis"));
    // Asked for again, since the subpatcher may have had no view before it was shown.
    target = jpatcher_getfirstview(sub);
  }
  if (!target) return;
  char *text = nullptr;
  object_method(x, sym("getfindtext"), &text);
  if (!text) return;
  // Needed before the next message, because pv_executefind does nothing in a locked view.
  patcherview_set_locked(target, 0);
  object_method(target, sym("executefind"), text);
  // The text is this function's to free, and only after the target has taken it.
  sysmem_freeptr(text);
}
// The view's answer when it is its own find master; a locked view's master answers for itself.
t_qor_int pv_find_enableselectall(t_patcherview *) { return 1; }

// Highlights the common span of the listed boxes, leaving out those that show the action
// themselves. Actions, when given, run parallel to the boxes.
void *pv_tinge(t_patcherview *x, t_qor_int count, t_atom *boxes, t_atom *actions, t_qor_int scroll,
               t_qor_int animate, t_qor_int hold) {
  PatcherComponent *s = surface(x);
  if (!x || !count || !boxes || !s) return nullptr;
  std::vector<t_atom> listed;
  for (t_qor_int i = 0; i < count; i++) {
    t_object *box = tinged_box((t_object *)x->v_patcher, &boxes[i]);
    if (!box) continue;
    int handled = 0;
    // Only a box that has the method is asked. It reports through the last argument, and nonzero
    // keeps it out of the shared span.
    if (zgetfn(box, sym("tingeaction"))) object_method(box, sym("tingeaction"), actions ? &actions[i] : nullptr, &handled);
    if (handled) continue;
    t_object *recorded = nullptr;
    // The span is measured from the objects recorded under "#B", so a box without one can't be
    // included.
    if (object_obex_lookup(box, sym("#B"), &recorded) || !recorded) continue;
    t_atom a;
    atom_setobj(&a, recorded);
    listed.push_back(a);
  }
  if (listed.empty()) return nullptr;
  t_rect span{0, 0, 0, 0};
  jpatcher_boxspan((t_object *)x->v_patcher, (t_object *)x, (t_qor_int)listed.size(), listed.data(), &span);
  if (span.width <= 0 || span.height <= 0) return nullptr;
  TingeComponent *t = s->tinge(span, scroll != 0, animate != 0, hold != 0);
  // Only a held tinge is returned, for the caller to pass to pv_fadetinge later; otherwise null.
  return hold ? t : nullptr;
}

void pv_fadetinge(t_patcherview *x, TingeComponent *t) {
  if (PatcherComponent *s = surface(x)) s->fadeTinge(t);
}

}  // namespace

// Pointers and counts are reset together, because readers trust a count above 0 before indexing.
// The current index is left alone.
void patcherview_clearsearchresults(t_patcherview *x) {
  if (!x) return;
  sysmem_freeptr(x->v_findresults1);
  sysmem_freeptr(x->v_findresults2);
  x->v_findresults1 = x->v_findresults2 = nullptr;
  x->v_findcount1 = x->v_findcount2 = 0;
}

void patcherview_find(t_patcherview *x) {
  PatcherFrameComponent *f = main_frame(x);
  if (!f || !f->getFindBar()) return;
  t_object *master = (t_object *)x;
  // A locked view can't be its own find master. It needs one that has the showfind method and
  // agrees; the answer starts at 0, so a master that writes nothing has refused.
  if (x->v_locked) {
    master = x->v_findmaster;
    int32_t willing = 0;
    if (!master || !zgetfn(master, sym("showfind"))) return;
    object_method(master, sym("showfind"), &willing);
    if (!willing) return;
  }
  // The master decides whether selecting everything is offered, and its answer comes back as an
  // integer in the pointer result.
  const bool selectall = (t_qor_int)(intptr_t)object_method(master, sym("find_enableselectall")) != 0;
  f->setFindVisible(true, selectall);
  x->v_findflags[kFindShown] = 1;
  if (x->v_locked) x->v_findflags[kFindShownLocked] = 1;
  f->getFindBar()->setFindMaster(master);
}

void patcherview_findnext(t_patcherview *x) {
  if (x) step(x, 1);
}
void patcherview_findprev(t_patcherview *x) {
  if (x) step(x, -1);
}

// The caller destroys the menu. Null means that there are no subpatcher matches or that no menu
// could be made.
t_jpopupmenu *patcherview_findsubpatchermenu(t_patcherview *x) {
  if (!x || x->v_findcount2 <= 0 || !subpatchers(x)) return nullptr;
  t_jpopupmenu *menu = jpopupmenu_create();
  if (!menu) return nullptr;
  t_symbol *fontname = preferences_getsym("system_fontname");
  t_jfont *font = jfont_create(fontname ? fontname->s_name : "", 0, 1, 11.5);
  jpopupmenu_setfont(menu, font);
  jfont_destroy(font);
  const t_jrgba header{0.5, 0.5, 0.5, 1}, text{0.239, 0.208, 0.208, 1}, bg{0.957, 0.984, 0.843, 1},
      hilite{0.847, 0.867, 0.753, 1};
  jpopupmenu_setheadercolor(menu, &header);
  jpopupmenu_setcolors(menu, text, bg, text, hilite);
  // Items keep the number of their pair even when a subpatcher is skipped. If the first is gone,
  // the second still has number 2, which choose_subpatcher turns into index 1.
  for (t_qor_int i = 0; i < x->v_findcount2; i++) {
    t_jpatcher *sub = jpatcher_getpatcherfromid(atom_getsym(&subpatchers(x)[2 * i]));
    if (!sub) continue;
    char description[512], item[600];
    description[0] = 0;
    jpatcher_getdescription(sub, description, sizeof description);
    const long n = (long)atom_getlong(&subpatchers(x)[2 * i + 1]);
    std::snprintf(item, sizeof item, "%s (%ld match%s)", description, n, n == 1 ? "" : "es");
    jpopupmenu_additem(menu, i + 1, item, nullptr, 0, 0, nullptr);
  }
  return menu;
}

// Runs one search with the bar's text and flags, replaces the held results and updates the bar.
void patcherview_findqfn(t_patcherview *x) {
  if (!x || x->v_locked) return;
  char *text = nullptr;
  object_method(x, sym("getfindtext"), &text);
  if (!text) return;  // no find bar
  // The default stands when the view's method leaves the flags alone.
  t_qor_uint flags = 0xffff;
  object_method(x, sym("getfindflags"), &flags);
  // The old arrays must go before the new pointers overwrite them. This comes after the text
  // check, so without a bar the earlier results survive.
  patcherview_clearsearchresults(x);
  long count = 0, pcount = 0;
  t_atom *ids = nullptr, *pairs = nullptr;
  // The patcher fills both arrays and their counts through these pointers, and the view then owns
  // them. The flags go by value.
  object_method(x->v_patcher, sym("find"), text, (void *)(intptr_t)(t_qor_int)flags, &count, &ids, &pcount, &pairs);
  sysmem_freeptr(text);
  x->v_findcount1 = (t_qor_int)count, x->v_findresults1 = ids;
  x->v_findcount2 = (t_qor_int)pcount, x->v_findresults2 = pairs;
  // Matches in subpatchers alone don't enable the controls, since stepping and selecting work only
  // on this patcher's list.
  object_method(x, sym("setfindenablement"), (void *)(intptr_t)(count != 0));
  char line[256];
  std::snprintf(line, sizeof line, "%ld %s", count, str_tr(count == 1 ? "match" : "matches"));
  object_method(x, sym("setfindresult1text"), line);
  // Emptied so that the bar's second text is cleared when no subpatcher matches.
  line[0] = 0;
  // With one pair, atom 1 is that subpatcher's number of matches; with more, the number of
  // subpatchers is shown instead.
  if (pcount == 1) sprintf_tr(line, sizeof line, "(%ld in a subpatcher)", (long)atom_getlong(&pairs[1]));
  else if (pcount > 1) sprintf_tr(line, sizeof line, "(%ld subpatchers have matches)", pcount);
  object_method(x, sym("setfindresult2text"), line);
}

// Makes the handlers above reachable by name, which is how the bar and other views call them.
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
  // The arguments reach the handlers untyped, so each function's parameters must match what its
  // senders pass.
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, A_CANT, 0);
}
