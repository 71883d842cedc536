// pcontrol: turns on and off, opens and closes the subpatchers connected to
// its outlet, and opens patcher files by name; all of it on the main
// thread's low-priority queue.
#include <cstdio>

#include "core/objects/atom.h"
#include "core/runtime/defer.h"
#include "core/objects/legacy_install.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "internals/patcherevents.h"

using qor_bus::as_method;

namespace {

// Messages that act on a patcher are not carried out where they arrive: each is queued with
// defer_low, and one of the three do_ functions later does the work. do_enable and do_tell send a
// message out of the outlet for the patcher class, while do_load opens a file by name and uses
// neither the object nor its outlet. The selector travels with the queued call and decides what
// do_tell sends and which flags do_load passes.
t_messlist *s_pcontrol_class = nullptr;

// The class name of the patchers it controls: that of its own patcher.
t_symbol *patcher_class(t_pcontrol *x) {
  // The patcher may be null when nothing held "#P" at creation; a fixed class name then stands in.
  return x->c_patcher ? object_classname(x->c_patcher) : gensym("jpatcher");
}

// Absent arguments count as 0, so "enable 1" goes out as setrock with 1 and 0.
void do_enable(t_pcontrol *x, t_symbol *, long ac, t_atom *av) {
  t_qor_int n = ac > 0 ? atom_getlong(av) : 0;
  t_qor_int m = ac > 1 ? atom_getlong(av + 1) : 0;
  outlet_msg(x->c_out, patcher_class(x), gensym("setrock"), (void *)(intptr_t)n, (void *)(intptr_t)m);
}

// Here s is the selector given to defer_low, not the one the user typed: "open" arrives as
// dblclick and "close" as wclose.
void do_tell(t_pcontrol *x, t_symbol *s, long, t_atom *) {
  outlet_msg(x->c_out, patcher_class(x), s, nullptr, nullptr);
}

void do_load(t_pcontrol *, t_symbol *s, long ac, t_atom *av) {
  static t_symbol *const ps_shroud = gensym("shroud");
  static t_symbol *const ps_loadunique = gensym("loadunique");
  // Without a symbol in first place there is no file name, and the message is dropped silently.
  if (ac < 1 || av[0].a_type != A_SYM) return;
  short err = 0;
  // The atoms after the name become the patcher's arguments. The two flags are 1 and 0 for load, 0
  // and 0 for shroud, 1 and 1 for loadunique.
  nameload_unique(av[0].a_w.w_sym->s_name, ac - 1, av + 1, s == ps_shroud ? 0 : 1, s == ps_loadunique ? 1 : 0,
                  &err);
}

void pcontrol_enable(t_pcontrol *x, t_qor_int n, t_qor_int m) {
  t_atom a[2];
  atom_setlong(a, n);
  atom_setlong(a + 1, m);
  defer_low(x, as_method(do_enable), gensym("enable"), 2, a);
}

void pcontrol_open(t_pcontrol *x) { defer_low(x, as_method(do_tell), gensym("dblclick"), 0, nullptr); }
void pcontrol_close(t_pcontrol *x) { defer_low(x, as_method(do_tell), gensym("wclose"), 0, nullptr); }

void pcontrol_load(t_pcontrol *x, t_symbol *s, long ac, t_atom *av) { defer_low(x, as_method(do_load), s, ac, av); }

// Help files open nothing in this system.
void pcontrol_help(t_pcontrol *, t_symbol *) {}

void pcontrol_assist(t_pcontrol *, void *, long m, long, char *s) {
  builtin_assist(s, "%s",
                 m == BUS_ASSIST_INLET ? " Control Message to Send to Patcher Window"
                                       : " Connect to Inlet of Patcher to be Controlled");
}

void pcontrol_setup() {
  c_new(gensym("pcontrol"), nullptr, sizeof(t_pcontrol), 0, 0);
  addmess(as_method(pcontrol_enable), "enable", A_INT, A_DEFINT, 0);
  addmess(as_method(pcontrol_open), "open", 0);
  addmess(as_method(pcontrol_close), "close", 0);
  addmess(as_method(pcontrol_load), "load", A_GIMME, 0);
  addmess(as_method(pcontrol_load), "shroud", A_GIMME, 0);
  addmess(as_method(pcontrol_load), "loadunique", A_GIMME, 0);
  addmess(as_method(pcontrol_help), "help", A_DEFSYM, 0);
  addmess(as_method(pcontrol_assist), "assist", A_CANT, 0);
}

}  // namespace

void *pcontrol_new(t_symbol *, long, t_atom *) {
  // Read before the box is made, so that nothing done during its creation can change which patcher
  // is recorded.
  t_object *patcher = gensym("#P")->s_thing;
  t_pcontrol *x = static_cast<t_pcontrol *>(box_obj_new(&s_pcontrol_class, as_method(pcontrol_setup)));
  if (!x) return nullptr;
  sched_purge_set(&x->c_ob);
  x->c_patcher = patcher;
  x->c_out = outlet_new(x, nullptr);
  return x;
}
