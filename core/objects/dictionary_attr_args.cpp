// Attribute groups ("@name values ...") stored in a dictionary, and an
// object's attributes set from a dictionary's entries.
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

using namespace qor_dictionary;

namespace {

// Hands one entry to the setter of the attribute with the same name. A key the object has no
// attribute for, or whose attribute carries the skip flag, is passed over.
t_qor_int set_attribute(void *entry, void *arg) {
  auto *e = static_cast<t_dictionary_entry *>(entry);
  auto *x = static_cast<t_object *>(arg);
  t_object *attr = object_attr_get(x, e->key);
  if (!attr || (attr_getflags(attr) & ATTR_DICTIONARY_SKIP)) return 0;
  // Converting this copy of the atom leaves the entry's stored value as it was, unlike the array
  // case below, which converts in place.
  t_atom one = e->value;
  t_qor_int ac = 1;
  t_atom *av = &one;
  if (t_object *o = object_of_class(&e->value, syms().atomarray)) {
    if (!object_attr_attr_getlong(x, e->key, syms().atomarray)) {
      // The array's own atoms, its strings turned into symbols in place.
      auto *a = reinterpret_cast<t_atomarray *>(o);
      for (t_qor_int i = 0; i < a->ac; i++) string_toatom(a->av + i, (a->flags & ATOMARRAY_FLAG_FREECHILDREN) ? 1 : 0);
      atomarray_reset64(a);
      ac = a->ac;
      av = a->av;
    }
  } else {
    string_toatom(&one, 0);
    if (one.a_type == A_SYM && !one.a_w.w_sym) one.a_w.w_sym = gensym("");
  }
  return object_attr_setvalueof(x, e->key, ac, av);
}

}  // namespace

void attr_args_dictionary(struct dictionary *d, short ac, t_atom *av) {
  if (!d || !av) return;
  // Leading atoms before the first "@name" are skipped. For "5 @size 10 20 @color 1" (ac 6), i
  // starts at 1; "size" has first 2 and count 2, so i becomes 4; "color" has count 1 and i ends at
  // 6. A name without values stores nothing.
  for (short i = static_cast<short>(attr_args_offset(ac, av)); i < ac;) {
    t_symbol *name = gensym(av[i].a_w.w_sym->s_name + 1);
    short first = static_cast<short>(i + 1);
    short count = static_cast<short>(attr_args_offset(static_cast<short>(ac - first), av + first));
    if (count == 1)
      dictionary_appendatom(d, name, av + first);
    else if (count > 1)
      dictionary_appendatoms(d, name, count, av + first);
    i = static_cast<short>(first + count);
  }
}

void attr_dictionary_process(void *x, struct dictionary *d) {
  if (x && d) dictionary_funall(d, set_attribute, x);
}
