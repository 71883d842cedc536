// Helpers shared by the list and routing objects.
#include "internals/lists_util.h"

#include <stdio.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Turns atoms into messages, looks up a named receiver and copies atoms for sending. The copy
// picks inline or heap storage in its constructor, and its destructor frees the heap kind alone.
void lists_inletinfo_cold(t_object *, void *, t_qor_int a, char *t) {
  if (a && t) *t = 1;
}

void *lists_outlet_atoms(void *outlet, t_qor_int ac, t_atom *av) {
  if (ac <= 0 || !av) return outlet_bang(outlet);
  if (av[0].a_type == A_SYM) return outlet_anything(outlet, av[0].a_w.w_sym, ac - 1, av + 1);
  if (ac == 1) {
    if (av[0].a_type == A_INT) return outlet_int(outlet, av[0].a_w.w_long);
    if (av[0].a_type == A_FLOAT) return outlet_float(outlet, av[0].a_w.w_float);
  }
  // A single atom that is neither number nor symbol also ends up here, as a list of one.
  return outlet_list(outlet, ps_list, ac, av);
}

t_object *lists_send_target(t_object *x, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || av[0].a_type != A_SYM || !av[0].a_w.w_sym) {
    object_error(x, "missing or incorrect arguments to send");
    return nullptr;
  }
  t_object *thing = av[0].a_w.w_sym->s_thing;
  // A symbol can be bound to something that is not an object, so the magic number is checked
  // before the pointer is handed out.
  if (!thing || thing->o_magic != QOR_OBJECT_MAGIC) return nullptr;
  return thing;
}

lists_atom_copy::lists_atom_copy(t_qor_int ac, const t_atom *av) : atoms(local), count(ac > 0 && av ? ac : 0) {
  if (count > (t_qor_int)(sizeof local / sizeof local[0])) {
    atoms = (t_atom *)sysmem_newptr(sizeof(t_atom) * count);
    // A failed allocation leaves an empty copy that points at local, so the destructor has nothing
    // to free.
    if (!atoms) {
      atoms = local;
      count = 0;
    }
  }
  if (count) memcpy(atoms, av, sizeof(t_atom) * count);
}

lists_atom_copy::~lists_atom_copy() {
  if (atoms != local) sysmem_freeptr(atoms);
}

void *lists_nowhere(void) {
  static void *const nowhere = outlet_new(nullptr, nullptr);
  return nowhere;
}
