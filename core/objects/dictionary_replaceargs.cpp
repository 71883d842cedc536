// "#n" argument references replaced inside stored values.
#include "core/objects/atom.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/string_object.h"

using namespace qor_dictionary;

namespace {

// A copy of n atoms with string values given as symbols of their texts.
t_atom *snapshot(t_qor_int n, const t_atom *av) {
  t_qor_int count = 0;
  t_atom *copy = nullptr;
  if (copyatoms(n, av, &count, &copy) != QOR_ERR_NONE || !copy) return nullptr;
  for (t_qor_int i = 0; i < count; i++) string_toatom(copy + i, 0);
  return copy;
}

// Whether an atom names an argument as atom_replacearg finds one: its
// symbol or string text begins with the prefix and a digit.
bool names_argument(const t_atom *a, char prefix) {
  const char *text = nullptr;
  if (a->a_type == A_SYM && a->a_w.w_sym) text = a->a_w.w_sym->s_name;
  else if (atomisstring(a)) text = string_getptr((t_string *)a->a_w.w_obj);
  return text && text[0] == prefix && text[1] >= '0' && text[1] <= '9';
}

bool any_names_argument(t_qor_int n, const t_atom *av, char prefix) {
  for (t_qor_int i = 0; i < n && av; i++)
    if (names_argument(av + i, prefix)) return true;
  return false;
}

}  // namespace

t_qor_int dictionary_replaceargs(t_dictionary *d, t_symbol *key, t_qor_int argc, t_atom *argv, char prefix,
                                   char keep, t_qor_int *count, t_atom **atoms) {
  if (count) *count = 0;
  if (atoms) *atoms = nullptr;
  t_dictionary_entry *e = find(d, key);
  if (!e) return 0;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  dictionary_getatoms_ext(d, key, 0, &n, &av);
  if (!any_names_argument(n, av, prefix)) return 0;
  t_atom *before = count && atoms ? snapshot(n, av) : nullptr;

  t_qor_int changed;
  if (t_object *array = object_of_class(&e->value, syms().atomarray)) {
    changed = atomarray_replaceargs(reinterpret_cast<t_atomarray *>(array), argc, argv, prefix, keep);
  } else {
    // A replaced string goes with the entry's value only when the entry owns it.
    changed = atom_replacearg(&e->value, argc, argv, prefix, keep, owns_value(e) ? 0 : 1);
  }
  if (changed && before) {
    *count = n;
    *atoms = before;
  } else {
    sysmem_freeptr(before);
  }
  return changed;
}
