// Small symbol utilities: sorting by name and posting a name.
#include <algorithm>
#include <cstring>

#include "core/runtime/console.h"
#include "core/objects/symbol.h"

t_qor_int symbol_compare(void *a, void *b) {
  return std::strcmp(static_cast<t_symbol *>(a)->s_name, static_cast<t_symbol *>(b)->s_name) <= 0;
}

t_qor_int quickref_symcompare(void *a, void *b) { return symbol_compare(a, b); }

t_qor_err symbolarray_sort(t_qor_int ac, t_symbol **av) {
  if (ac < 0 || (ac > 0 && !av)) return QOR_ERR_GENERIC;
  std::stable_sort(av, av + ac,
                   [](const t_symbol *a, const t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  return QOR_ERR_NONE;
}

// The console takes lines from any thread, so the name is posted at once.
void *post_sym(void *x, t_symbol *s) {
  if (s) object_post(x, "%s", s->s_name);
  return nullptr;
}

void *error_sym(void *x, t_symbol *s) {
  if (s) object_error(x, "%s", s->s_name);
  return nullptr;
}
