// pvar: messages to a named box of the same patcher, and its outlets relayed.
#include "internals/pvar.h"

#include <cstdio>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "patcher/boxids.h"

using qor_bus::as_method;

namespace {

t_messlist *s_pvar_class = nullptr;

// The box of the patcher that has the name now, or null.
t_object *named_box(t_pvar *x) {
  // The name is looked up at each call and the result not kept, so a renamed or deleted box is
  // noticed at once.
  if (!x->p_patcher || !x->p_name || x->p_name == ps_) return nullptr;
  return jpatcher_getnamedbox(x->p_patcher, x->p_name);
}

// Messages go through this and not through p_target, which records just whose outlets are wired.
t_object *named_object(t_pvar *x) { return qor_bus::box_object(named_box(x)); }

// Unhooks the pvar's outlets from those of the target. The target must still exist, because
// outlet_rm works on its outlets.
void pvar_disconnect(t_pvar *x) {
  for (t_qor_int i = 0; i < x->p_outcount; i++) {
    if (x->p_targetouts[i]) outlet_rm(x->p_targetouts[i], x->p_outs[i]);
    x->p_targetouts[i] = nullptr;
  }
  x->p_target = nullptr;
}

// Clears the same records as pvar_disconnect but leaves the target's outlets alone, for a target
// that is gone or going.
void pvar_forget(t_pvar *x) {
  for (t_qor_int i = 0; i < x->p_outcount; i++) x->p_targetouts[i] = nullptr;
  x->p_target = nullptr;
}

// Disconnects first, so that connecting twice to one target does not relay its output twice. A
// null target just leaves the pvar disconnected.
void pvar_connect(t_pvar *x, t_object *target) {
  pvar_disconnect(x);
  if (!target) return;
  x->p_target = target;
  t_qor_int i = 0;
  // Pairs the outlets in list order until either side runs out. With three own outlets and a
  // target that has two, p_targetouts[2] stays null and the third stays silent.
  for (t_outlet *o = reinterpret_cast<t_outlet *>(target->o_outlet); o && i < x->p_outcount; o = o->next, i++) {
    x->p_targetouts[i] = o;
    outlet_add(o, x->p_outs[i]);
  }
  x->p_pending = 0;
}

// If no box has the name at the moment, the message is dropped without an error.
void send_typed(t_pvar *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (t_object *o = named_object(x)) typedmess(o, s, ac, av);
}

void pvar_int(t_pvar *x, t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  send_typed(x, ps_int, 1, &a);
}

void pvar_float(t_pvar *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  send_typed(x, ps_float, 1, &a);
}

void pvar_bang(t_pvar *x) { send_typed(x, ps_bang, 0, nullptr); }
void pvar_anything(t_pvar *x, t_symbol *s, long ac, t_atom *av) { send_typed(x, s, ac, av); }

// Second try for a box that did not exist yet when the pvar was made, as happens when the patcher
// creates it later. A connection made in between has cleared p_pending.
void pvar_loadbang(t_pvar *x) {
  if (x->p_pending)
    if (t_object *o = named_object(x)) pvar_connect(x, o);
}

void pvar_setname(t_pvar *x, t_symbol *name) {
  if (!name) name = ps_;
  if (name == x->p_name) return;
  // Outlets of a target stay wired to no other name.
  if (x->p_target || named_box(x)) pvar_disconnect(x);
  // Must be set before the lookup below, which reads it. If no box has the new name, the pvar
  // waits for pvar_connectsym.
  x->p_name = name;
  if (t_object *o = named_object(x)) pvar_connect(x, o);
}

void pvar_assist(t_pvar *x, void *, long m, long a, char *s) {
  const char *state = named_box(x) ? "Connected" : "Disconnected";
  if (m == BUS_ASSIST_INLET) {
    builtin_assist(s, "Messages for Object %s (%s)", x->p_name->s_name, state);
  } else {
    // The range is tested before the array is read. Outlets are numbered from 0 here but from 1 in
    // the text.
    const bool used = a >= 0 && a < x->p_outcount && x->p_targetouts[a];
    builtin_assist(s, "Object %s (%s) output %ld (%s)", x->p_name->s_name, state, a + 1,
                   used ? "In Use" : "Not In Use");
  }
}

void pvar_free(t_pvar *x) {
  static t_symbol *const ps_deletepvar = gensym("deletepvar");
  // Disconnect only from a target that its box still holds: a target freed
  // without the patcher saying so has no outlets left to touch.
  if (x->p_outcount && x->p_target) {
    t_object *o = named_object(x);
    // Only the addresses are compared, so a target that may be freed is not read.
    if (o == x->p_target)
      pvar_disconnect(x);
    else
      pvar_forget(x);
  }
  // Freed after the disconnecting, which reads both arrays.
  sysmem_freeptr(x->p_targetouts);
  sysmem_freeptr(x->p_outs);
  if (x->p_patcher) object_method(x->p_patcher, ps_deletepvar, x);
}

void pvar_setup() {
  c_new(gensym("pvar"), as_method(pvar_free), sizeof(t_pvar), 0, 0);
  addint(as_method(pvar_int));
  addfloat(as_method(pvar_float));
  addbang(as_method(pvar_bang));
  addmess(as_method(pvar_anything), "list", A_GIMME, 0);
  addmess(as_method(pvar_anything), "preset", A_GIMME, 0);
  addmess(as_method(pvar_anything), "anything", A_GIMME, 0);
  addmess(as_method(pvar_loadbang), "loadbang", A_CANT, 0);
  addmess(as_method(pvar_setname), "setname", A_DEFSYM, 0);
  addmess(as_method(pvar_assist), "assist", A_CANT, 0);
}

// The three calls from the patcher all pass through this test. The empty name is excluded,
// otherwise a pvar without a name would match every unnamed box.
bool watches(t_pvar *x, t_object *box) {
  t_symbol *name = qor_bus::box_varname(box);
  return x && box && name && name != ps_ && name == x->p_name;
}

}  // namespace

void pvar_connectsym(t_pvar *x, t_object *box) {
  if (watches(x, box)) pvar_connect(x, qor_bus::box_object(box));
}

void pvar_disconnectsym(t_pvar *x, t_object *box) {
  if (watches(x, box)) pvar_disconnect(x);
}

void pvar_clearsym(t_pvar *x, t_object *box) {
  if (watches(x, box)) pvar_forget(x);
}

void *pvar_new(t_symbol *, long argc, t_atom *argv) {
  static t_symbol *const ps_addpvar = gensym("addpvar");
  t_object *patcher = gensym("#P")->s_thing;
  t_pvar *x = static_cast<t_pvar *>(box_obj_new(&s_pvar_class, as_method(pvar_setup)));
  if (!x) return nullptr;
  // Set before anything can fail, because object_free on the error path below runs pvar_free,
  // which reads these fields. With p_outcount at 0 it skips the disconnecting.
  x->p_name = ps_;
  x->p_targetouts = nullptr;
  x->p_target = nullptr;
  x->p_outcount = 0;
  x->p_outs = nullptr;
  x->p_pending = 0;
  x->p_patcher = patcher;
  if (patcher) object_method(patcher, ps_addpvar, x);

  // Accepts a count alone or a name with an optional count: "pvar foo 3" watches foo with three
  // outlets, "pvar 3" has three outlets and no name, and "pvar foo" has one outlet.
  t_qor_int count = 1;
  if (argc > 0 && argv[0].a_type == A_INT) {
    count = argv[0].a_w.w_long;
  } else if (argc > 0 && argv[0].a_type == A_SYM) {
    x->p_name = argv[0].a_w.w_sym;
    if (argc > 1 && argv[1].a_type == A_INT) count = argv[1].a_w.w_long;
  }
  if (count < 0) {
    error("pvar: bad outlet count argument");
    count = 0;
  }
  if (count > 0) {
    x->p_targetouts = reinterpret_cast<void **>(sysmem_newptrclear(count * sizeof(void *)));
    x->p_outs = reinterpret_cast<void **>(sysmem_newptrclear(count * sizeof(void *)));
    if (!x->p_targetouts || !x->p_outs) {
      error("pvar: out of memory");
      object_free(x);
      return nullptr;
    }
    // Raised once both arrays exist, since the loops elsewhere trust it as their length.
    x->p_outcount = count;
    // Made from the right, so that own outlet 0 is the leftmost.
    for (t_qor_int i = count - 1; i >= 0; i--) x->p_outs[i] = outlet_new(x, nullptr);
  }
  if (x->p_name != ps_) {
    if (t_object *o = named_object(x))
      pvar_connect(x, o);
    else
      x->p_pending = 1;
  }
  return x;
}
