// Kinds of object, subpatchers and walks over every open patcher.
#include "core/objects/traversal.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

bool class_is(t_object *x, const char *name) {
  // The magic is tested before the class name is asked for. Comparing pointers is enough because
  // gensym gives one symbol per name.
  return x && x->o_magic == QOR_OBJECT_MAGIC && object_classname(x) == gensym(name);
}

// A subpatcher that has a parent box or patcher is walked through its parent.
bool is_toplevel(t_object *p) {
  // Each method is looked up before it is called, so a patcher without it is not sent a message it
  // lacks. A nonzero answer from either one rules the patcher out.
  if (zgetfn(p, gensym("getvnewobj")) && object_method(p, gensym("getvnewobj"))) return false;
  if (zgetfn(p, gensym("getparent")) && object_method(p, gensym("getparent"))) return false;
  return true;
}

// Calls fn(subpatcher, arg) for each top-level subpatcher of x until it
// answers nonzero.
template <typename F>
void each_toplevel_subpatcher(t_object *x, F fn) {
  // object_subpatcher advances index, and its first null ends the loop. A subpatcher that is not
  // top-level is skipped without ending it.
  t_qor_int index = 0;
  while (t_object *p = (t_object *)object_subpatcher(x, &index, nullptr)) {
    if (is_toplevel(p) && fn(p)) break;
  }
}

struct walk {
  t_patcher_eachfn fn;
  void *arg;
  // One table serves all windows of a walk, so a patcher met in one window can be recognised in
  // another.
  t_hashtab *visited;
};

t_qor_int visit_window(t_object *window, void *data) {
  walk *w = static_cast<walk *>(data);
  each_toplevel_subpatcher(window, [w](t_object *p) {
    // The method sets stop through the pointer. It ends this window's loop only; the 0 returned
    // below lets the iteration go on to the next window.
    t_qor_int stop = 0;
    object_method(p, gensym("traverseunique"), w->fn, w->arg, w->visited, &stop);
    return stop != 0;
  });
  return 0;
}

// The window class's "iterate": a receiver word (none for a class method), then
// null, the callback and its data.
using t_iterate_fn = void *(*)(void *, void *, t_window_eachfn, void *);

}  // namespace

t_qor_int isbpatcher(t_object *x) { return class_is(x, "bpatcher"); }
t_qor_int isnewex(t_object *x) { return class_is(x, "newobj"); }

t_qor_int newex_knows(t_object *box, t_symbol *selector) {
  if (!isnewex(box) || !selector) return 0;
  t_atom arg, rv;
  atom_setsym(&arg, selector);
  // Preset so that a method that stores nothing counts as answering 0.
  atom_setlong(&rv, 0);
  if (object_method_typed(box, gensym("understands"), 1, &arg, &rv) != QOR_ERR_NONE) return 0;
  return atom_getlong(&rv);
}

void *object_subpatcher(t_object *x, t_qor_int *index, void *arg) {
  static t_symbol *const ps_subpatcher = gensym("subpatcher");
  if (!x || !index || x->o_magic != QOR_OBJECT_MAGIC) return nullptr;
  t_messlist *m = class_mess(object_class(x), ps_subpatcher);
  if (!m || !m->m_fun) return nullptr;
  // The index moves on even if the call below yields null, but stays put when the object has no
  // such method.
  const t_qor_int n = (*index)++;
  // A method of this type gets the number as an atom and must answer an object atom; arg is not
  // passed to it.
  if ((unsigned char)m->m_type[0] == A_GIMMERET) {
    t_atom a, rv;
    atom_setlong(&a, n);
    atom_setlong(&rv, 0);
    if (object_method_typed(x, ps_subpatcher, 1, &a, &rv) != QOR_ERR_NONE) return nullptr;
    return rv.a_type == A_OBJ ? rv.a_w.w_obj : nullptr;
  }
  return object_method(x, ps_subpatcher, (intptr_t)n, arg);
}

void traversal_eachwindow(t_window_eachfn fn, void *data) {
  if (!fn) return;
  t_class *jwind = class_findbyname(gensym("nobox"), gensym("jwind"));
  method iterate = jwind ? class_method(jwind, gensym("iterate")) : nullptr;
  if (iterate) reinterpret_cast<t_iterate_fn>(iterate)(nullptr, nullptr, fn, data);
}

void patcher_eachdo(t_patcher_eachfn fn, void *arg) {
  if (!fn) return;
  // The walk lives on this stack frame and its table is freed below, so callbacks must not keep
  // either.
  walk w{fn, arg, hashtab_new(0)};
  if (!w.visited) return;
  hashtab_flags(w.visited, QOR_HOLD_DATA);
  traversal_eachwindow(visit_window, &w);
  hashtab_chuck(w.visited);
}

void patcher_cleareachdo(t_object *x) {
  if (!x) return;
  each_toplevel_subpatcher(x, [](t_object *p) {
    object_method(p, gensym("traverseclear"));
    // Answering false keeps the loop going, so no top-level subpatcher is left out.
    return false;
  });
}
