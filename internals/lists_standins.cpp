// Constructors not built yet: each reports and makes no object.
#include "core/console.h"
#include "internals/builtin_lists.h"

namespace {
// The null result is passed on by each constructor below, so the caller gets no object after the
// message is printed.
void *not_built(const char *name) {
  error("%s: not built yet", name);
  return nullptr;
}
}  // namespace

void *pack_new(t_symbol *, long, t_atom *) { return not_built("pack"); }
void *unpack_new(t_symbol *, long, t_atom *) { return not_built("unpack"); }
void *trigger_new(t_symbol *, long, t_atom *) { return not_built("trigger"); }
void *route_new(t_symbol *, long, t_atom *) { return not_built("route"); }
// The name reported differs from the function's: messfilt here, and error for errorobj_new.
void *symroute_new(t_symbol *, long, t_atom *) { return not_built("messfilt"); }
void *select_new(t_symbol *, long, t_atom *) { return not_built("select"); }
void *print_new(t_symbol *, long, t_atom *) { return not_built("print"); }
void *gate_new(t_atom_long, t_atom_long) { return not_built("gate"); }
void *switch_new(t_atom_long, t_atom_long) { return not_built("switch"); }
void *grab_new(t_atom_long, t_symbol *) { return not_built("grab"); }
void *bag_new(t_symbol *) { return not_built("bag"); }
void *errorobj_new(t_atom_long) { return not_built("error"); }
// Registers nothing, yet must be defined because internals_initclass calls it at start-up
// regardless.
void print_initclass(void) {}
