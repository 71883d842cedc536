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
QOR_STANDIN_GIMME(ifthen_new, "if")
