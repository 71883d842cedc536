// Stand-ins until the classes are in: each reports and makes nothing.
#include "core/console.h"
#include "internals/builtin_operators.h"

namespace {
void *standin(const char *name) {
  error("%s: not built yet", name);
  return nullptr;
}
}  // namespace

#define QOR_STANDIN_GIMME(fn, name) \
  void *fn(t_symbol *, long, t_atom *) { return standin(name); }
QOR_STANDIN_GIMME(c_expr_new, "expr")
QOR_STANDIN_GIMME(ifthen_new, "if")
QOR_STANDIN_GIMME(accumulate_new, "accum")
QOR_STANDIN_GIMME(absval_new, "abs")
QOR_STANDIN_GIMME(change_new, "change")
QOR_STANDIN_GIMME(swap_new, "swap")
QOR_STANDIN_GIMME(fswap_new, "fswap")
void *integer_new(t_atom_long) { return standin("int"); }
void *real_new(double) { return standin("float"); }
void *random_new(t_atom_long, t_atom_long) { return standin("random"); }
void *bangbang_new(t_atom_long) { return standin("bangbang"); }
