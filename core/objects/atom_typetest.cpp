// Whether an atom holds one of the container objects.
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {
bool holds_class(const t_atom *a, t_symbol *name) {
  return a && a->a_type == A_OBJ && object_classname_compare(a->a_w.w_obj, name) != 0;
}
}  // namespace

t_qor_int atomisdictionary(const t_atom *a) {
  static t_symbol *const s = gensym("dictionary");
  return holds_class(a, s);
}

t_qor_int atomisatomarray(const t_atom *a) {
  static t_symbol *const s = gensym("atomarray");
  return holds_class(a, s);
}

t_qor_int atomisstring(const t_atom *a) {
  static t_symbol *const s = gensym("string");
  if (!a || a->a_type != A_OBJ || !a->a_w.w_obj || a->a_w.w_obj->o_magic != QOR_OBJECT_MAGIC) return 0;
  return holds_class(a, s);
}
