// Stand-ins for the built-in classes not built yet.
#include "internals/builtin_later.h"

#include "core/runtime/console.h"

namespace {

void *not_built(const char *name) {
  error("%s: not built yet", name);
  return nullptr;
}

const char *row_name(t_symbol *s, const char *fallback) { return s && s->s_name ? s->s_name : fallback; }

}  // namespace

void *comlet_new(t_symbol *s, long, t_atom *) { return not_built(row_name(s, "comlet")); }

