// Attribute groups among creation arguments: a symbol "@name" followed by the
// group's values, up to the next such symbol or the end.
#include "core/objects/attr_private.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

bool is_group(const t_atom *a) {
  return a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] == '@';
}

}  // namespace

t_qor_int attr_args_offset(short ac, t_atom *av) {
  if (!av) return ac;
  for (short i = 0; i < ac; i++)
    if (is_group(av + i)) return i;
  return ac;
}

void attr_args_process(void *xv, short ac, t_atom *av) {
  t_object *x = (t_object *)xv;
  if (!x || !av) return;
  for (short i = (short)attr_args_offset(ac, av); i < ac;) {
    t_symbol *name = gensym(av[i].a_w.w_sym->s_name + 1);
    short first = i + 1, end = first;
    while (end < ac && !is_group(av + end)) end++;
    i = end;
    short count = end - first;
    // A group without values at the very end carries nothing to set.
    if (!count && end == ac) break;
    if (object_attr_usercanset(x, name))
      object_method(x, name, (intptr_t)count, av + first);
    else
      error("%s: \"%s\" is not a valid attribute argument", object_classname(x)->s_name, name->s_name);
  }
}
