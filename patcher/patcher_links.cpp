// Collective, signal chain, parameter hub, mixer owner and project.
#include "patcher/patcher_links.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"
#include "patcher/patcher_hooks.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_attrs_private.h"
#include "patcher/patcher_hierarchy.h"

namespace {

// Null stands for an empty list, a null list and a first atom that is not an object alike. The
// collective setter refuses that null, while the project setter takes it as a request to clear.
t_object *object_atom(t_qor_int ac, t_atom *av) {
  return ac > 0 && av && av[0].a_type == A_OBJ ? av[0].a_w.w_obj : nullptr;
}

void window_msg(t_jpatcher *x, t_symbol *a, t_symbol *b) {
  t_atom av[2];
  // The second atom is filled only when b is given, and the count passed on (1 or 2) keeps the
  // unset one from being read.
  atom_setsym(&av[0], a);
  if (b) atom_setsym(&av[1], b);
  typedmess(&x->p_ob, gensym("window"), b ? 2 : 1, av);
}

void signal_getcpuusage_msg(t_jpatcher *x, void *a, void *b, void *c) {
  // The chain may belong to a patcher further up, so x goes along to say which patcher is asked
  // about.
  t_object *chain = nullptr;
  jpatcher_getdspchain(x, &chain);
  if (chain) object_method(chain, gensym("getcpuusage_forpatcher"), x, a, b, c);
}

void showproject_msg(t_jpatcher *x) {
  if (x->p_project) object_method(x->p_project, ps_vis);
}

}  // namespace

// The patcher holds one reference on its collective. Replacing it gives the old reference back,
// and null only releases.
void jpatcher_setcoll(t_jpatcher *x, t_object *coll) {
  if (!x) return;
  if (x->p_collective) xpcoll_dereference(x->p_collective);
  x->p_collective = coll;
  if (coll) xpcoll_reference(coll);
}

void jpatcher_freecoll(t_jpatcher *x) { jpatcher_setcoll(x, nullptr); }

JPATCHER_ATTR_SET(collective) {
  t_object *coll = object_atom(ac, av);
  // The attribute cannot clear the collective; that takes jpatcher_setcoll with null.
  if (!coll) return QOR_ERR_GENERIC;
  jpatcher_setcoll(x, coll);
  return QOR_ERR_NONE;
}

void jpatcher_frontcoll(t_jpatcher *x, t_object *coll, t_qor_int noclose) {
  if (!x) return;
  jpatcher_setcoll(x, coll);
  // The window flag goes out before "exec", and both before the patcher is shown. Editing is
  // switched off in either case.
  if (noclose) {
    window_msg(x, gensym("flags"), gensym("noclose"));
    window_msg(x, gensym("exec"), nullptr);
  }
  object_method(&x->p_ob, ps_vis);
  object_attr_setchar(&x->p_ob, ps_noedit, 1);
}

void jpatcher_setdspchain(t_jpatcher *x, t_object *chain) {
  // Setting the same chain again stops here, so "refpatcher" and "derefpatcher" stay paired. The
  // field already holds the new chain when that chain hears "refpatcher".
  if (!x || chain == x->p_dspchain) return;
  if (x->p_dspchain) object_method(x->p_dspchain, gensym("derefpatcher"), x);
  x->p_dspchain = chain;
  if (chain) object_method(chain, gensym("refpatcher"), x);
}

void jpatcher_getdspchain(t_jpatcher *x, t_object **chain) {
  static t_symbol *const ps_poly = gensym("__poly~__"), *const ps_pfft = gensym("__pfft~__"),
                         *const ps_ownsdspchain = gensym("ownsdspchain");
  // Cleared first, so every return without a find leaves null for the caller to test.
  if (!chain) return;
  *chain = nullptr;
  // The nearest chain wins, starting with x's own. The step limit ends the climb even if the
  // parent links form a loop.
  for (int guard = 0; x && guard < 4096; guard++) {
    if (x->p_dspchain) {
      *chain = x->p_dspchain;
      return;
    }
    // A patcher in a box goes straight on to the patcher around it; the stops below concern only
    // patchers without a box.
    if (x->p_box) {
      x = (t_jpatcher *)jpatcher_asbox(x->p_box)->b_patcher;
      continue;
    }
    // While either symbol has an object bound to it, the search ends here with no chain.
    if (ps_poly->s_thing || ps_pfft->s_thing) return;
    // The first call tests that the attribute exists, the second that it is nonzero. Such an owner
    // ends the climb, so no chain from further up is returned.
    if (x->p_assoc && object_attr_get(x->p_assoc, ps_ownsdspchain) && object_attr_getlong(x->p_assoc, ps_ownsdspchain))
      return;
    x = x->p_parentpatcher && ispatcher(x->p_parentpatcher) ? (t_jpatcher *)x->p_parentpatcher : nullptr;
  }
}

// The answer can be null even with create nonzero, namely when the hook is unfilled.
t_object *jpatcher_gethub(t_jpatcher *x, t_qor_int create) {
  return x ? patcherhook_parameter_get_hub_for_patcher(&x->p_ob, create) : nullptr;
}

void jpatcher_makemixerpatcherowner(t_jpatcher *x) {
  // This only sets the queue element, and does nothing for a patcher that has none.
  if (x && x->p_mixerownerqelem) qelem_set((t_qelem *)x->p_mixerownerqelem);
}

// The mixer engine and its owner class belong to a plug-in host outside the
// system: without an engine this does nothing.
void jpatcher_mixerowner_step(t_jpatcher *x) {
  static t_symbol *const ps_engine = gensym("##mixerengineinstance##"),
                         *const ps_owner = gensym("##mixerpatcherowner##");
  // The static holds just the symbol; the engine bound to it is read at each call, so one that
  // appears later is found.
  t_object *engine = ps_engine->s_thing;
  if (!x || !engine) return;
  t_jpatcher *top = jpatcher_gettoppatcher(x);
  t_object *owner = nullptr;
  // The lookup returns zero on success, so a top-level patcher that already has an owner is left
  // alone. A subpatcher two levels down and its parent both lead to the same top-level patcher.
  if (!top || (!object_obex_lookup(&top->p_ob, ps_owner, &owner) && owner)) return;
  t_atom av[2];
  atom_setobj(&av[0], engine);
  atom_setobj(&av[1], &top->p_ob);
  object_new_typed(gensym("nobox"), gensym("mixerpatcherowner"), 2, av);
}

JPATCHER_ATTR_SET(project) {
  t_object *project = object_atom(ac, av);
  // An unchanged project returns early, which avoids attaching to it twice. Otherwise the old one
  // is detached before the field changes.
  if (project == x->p_project) return QOR_ERR_NONE;
  if (x->p_project) object_detach_byptr(x, x->p_project);
  x->p_project = project;  // null clears it when the project goes
  if (project) object_attach_byptr_register(x, project, gensym("nobox"));
  return QOR_ERR_NONE;
}

void jpatcher_links_initclass(void) {
  t_class *c = jpatcher_class();
  // "setcoll" doubles as the mark that this has run: a second call finds it and adds nothing, so
  // it has to stay among the methods added here.
  if (!c || class_mess(c, gensym("setcoll"))) return;
  class_addmethod(c, QOR_METHOD(jpatcher_setcoll), "setcoll", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_frontcoll), "frontcoll", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_getdspchain), "getdspchain", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_setdspchain), "setdspchain", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(signal_getcpuusage_msg), "signal_getcpuusage", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_gethub), "gethub", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_makemixerpatcherowner), "makemixerpatcherowner", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(showproject_msg), "showproject", A_CANT, 0);
}
