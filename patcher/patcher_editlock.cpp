// Edit lock, abstraction mark and modification, locking, presentation and
// the close guard. Every operation on a tree visits x first, then its
// subpatchers in pre-order.
#include "patcher/patcher_editlock.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_attrs_private.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_traverse.h"

namespace {

// Keeps a patcher's edit lock, abstraction mark and permission to modify, and sets them across a
// tree through one walker, so a change at x also reaches subpatchers below it. Reading them looks
// at a single patcher: jpatcher_getnoedit combines its three flags without walking. Presentation
// mode lives in the views while there are any, and in a byte of the patcher otherwise. The
// attribute accessors and message handlers are thin layers over these functions, and
// jpatcher_editlock_initclass registers the messages.
template <class F>
void each_in_tree(t_jpatcher *x, t_qor_int flags, F fn) {
  // A lambda without captures converts to a plain function pointer, so fn travels by address
  // through arg; that address is good only until this call returns.
  auto visit = [](t_object *p, void *arg) -> t_qor_int {
    (*(F *)arg)((t_jpatcher *)p);
    return 0;
  };
  jpatcher_traverse_flags(x, visit, &fn, nullptr, flags);
}

void setclass_msg(t_jpatcher *x) { jpatcher_setabstraction(x, 1); }
void clearclass_msg(t_jpatcher *x) { jpatcher_setabstraction(x, 0); }

// This edition keeps every patcher locked, yet answers "unlocked" here.
void getlocked_msg(t_jpatcher *, t_qor_int *locked) {
  if (locked) *locked = 0;
}

}  // namespace

void jpatcher_noedit(t_jpatcher *x) {
  if (x) each_in_tree(x, 0, [](t_jpatcher *p) { p->p_noedit = 1; });
}

void jpatcher_allowedit(t_jpatcher *x, t_symbol *word) {
  // gensym gives one symbol per spelling, so comparing pointers is enough.
  if (!x || word != gensym(JPATCHER_ALLOWEDIT_WORD)) return;
  each_in_tree(x, 0, [](t_jpatcher *p) { p->p_noedit = 0; });
}

void jpatcher_setnoedit(t_jpatcher *x, t_qor_int flag) {
  if (flag) jpatcher_noedit(x);
}

t_qor_int jpatcher_getnoedit(t_jpatcher *x) {
  if (!x) return 0;
  // An abstraction with p_noedit 0 and p_allowmod 0 answers 1, and 0 once p_allowmod is 1. A
  // p_noedit of 1 still answers 1, whatever p_allowmod says.
  return x->p_noedit || (x->p_abstraction && !x->p_allowmod);
}

void jpatcher_setabstraction(t_jpatcher *x, t_qor_int flag) {
  if (x) each_in_tree(x, 0, [flag](t_jpatcher *p) { p->p_abstraction = (char)flag; });
}

void jpatcher_applyedit(t_jpatcher *x) {
  if (x) each_in_tree(x, JPATCHER_TRAVERSE_NOABSTRACTIONS, [](t_jpatcher *p) { p->p_allowmod = 1; });
}

void jpatcher_allowmod(t_jpatcher *x) {
  // x itself counts if it has a path; otherwise the climb goes on to the parent until one has, or
  // until there is no parent left.
  t_jpatcher *top = x;
  while (top && top->p_path == 0) top = jpatcher_getparentpatcher(top);
  if (!top) return;  // not inside anything loaded from a file
  top->p_allowmod = 1;
  jpatcher_applyedit(top);
  top->p_toolbarid = top->p_savetoolbarid;
  if (!top->p_oldformat) return;
  t_symbol *headline = nullptr, *text = nullptr;
  // The warning needs both a successful lookup and a text that is not empty. It is raised without
  // an owner, so nobody is told when it is dismissed.
  if (!jclue_getmessage(ps_jpatcher, gensym("allowmodwarning"), &headline, &text) && text && text->s_name[0])
    jpatcher_error_obtrusive_owner(&top->p_ob, &top->p_ob, text->s_name, nullptr, nullptr);
}

t_qor_int jpatcher_getpresentation(t_jpatcher *x) {
  if (!x) return 0;
  if (t_object *view = jpatcher_getfirstview(x)) return patcherview_get_presentation(view);
  // The signed cast turns a stored 255 into -1, so test the answer for nonzero, not for 1.
  return (signed char)x->p_presentation;
}

void jpatcher_setpresentation(t_jpatcher *x, t_qor_int flag) {
  if (!x) return;
  if (jpatcher_getnumviews(x) > 0) {
    // With views open only they are changed; the stored byte keeps its old value. The loop runs
    // over a snapshot, so it does not depend on the live view list.
    for (t_object *view : jpatcher_snapshot(x->p_views)) patcherview_set_presentation(view, (char)flag);
    return;
  }
  x->p_presentation = flag ? (char)255 : 0;
}

t_qor_int jpatcher_forbidclose(t_jpatcher *x) {
  // With nothing on the message stack the boxes need not be searched at all.
  if (!x || msg_stack_objectcount() == 0) return 0;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *obj = jpatcher_boxobject(box);
    if (!obj || !msg_stack_contains_object(obj)) continue;
    jpatcher_error_obtrusive_owner(&x->p_ob, obj, str_tr("patcher cannot be closed because objects are in use by debugger"),
                                   nullptr, nullptr);
    return 1;
  }
  return 0;
}

JPATCHER_ATTR_GET(noedit) { return jpatcher_answer_long(ac, av, jpatcher_getnoedit(x));
}

JPATCHER_ATTR_SET(noedit) {
  if (ac < 1 || !av || !atom_getlong(av)) return QOR_ERR_GENERIC;  // the lock is lifted only by the word
  jpatcher_noedit(x);
  return QOR_ERR_NONE;
}

JPATCHER_ATTR_GET(presentation) { return jpatcher_answer_long(ac, av, jpatcher_getpresentation(x));
}

JPATCHER_ATTR_SET(presentation) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  jpatcher_setpresentation(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

// Every patcher stays locked.
JPATCHER_ATTR_SET(locked) { return QOR_ERR_NONE; }

void jpatcher_editlock_initclass(void) {
  t_class *c = jpatcher_class();
  // A class that already has "allowmod" was set up by an earlier call, so a repeated call adds
  // nothing.
  if (!c || class_mess(c, gensym("allowmod"))) return;
  class_addmethod(c, QOR_METHOD(jpatcher_noedit), "noedit", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_allowedit), "allowedit", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_allowmod), "allowmod", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(setclass_msg), "setclass", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(clearclass_msg), "clearclass", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getlocked_msg), "getlocked", A_CANT, 0);
}
