// The look-up behind typedmess_lookup, inline for the typed entry points:
// the class's entry from its cache, the rest out of line.
#pragma once

#include "core/objects/class_private.h"
#include "core/objects/method_table_private.h"
#include "core/objects/object.h"
#include "core/runtime/console.h"

namespace qor_dispatch {

// The class's entry for the selector (a direct-only method's typed wrapper
// instead when there is one), searched and remembered.
t_messlist *class_entry_miss(t_class *c, t_symbol *s);
// Attributes, then "anything", for a selector the class has no entry for.
t_messlist *lookup_beyond_class(t_object *x, t_class *c, t_symbol *s, t_qor_int flag);

// The class's entry for the selector past the entry table, or the
// corrupt object's line, attributes and "anything" (lookup below).
t_messlist *lookup_miss(t_object *x, t_symbol *s, t_qor_int flag);
// The class's entry for the selector past the entry table, remembered there;
// null for a selector the class has no entry for. x is a valid object.
t_messlist *class_entry_found(t_object *x, t_symbol *s);

// The entry the entry table holds for a valid x and the selector; null
// otherwise.
__attribute__((always_inline)) inline t_messlist *entry_found(t_object *x, t_symbol *s) {
  if (__builtin_expect(x && x->o_magic == QOR_OBJECT_MAGIC, 1))
    return qor_dispatch_table::entry_table_find(x->o_messlist, s);
  return nullptr;
}

__attribute__((always_inline)) inline t_messlist *lookup(t_object *x, t_symbol *s, t_qor_int flag) {
  if (t_messlist *m = entry_found(x, s)) return m;
  return lookup_miss(x, s, flag);
}

// The typed call of entry m, which has a function (typedmess_fun), answering
// QOR_ERR_NONE for object_method_typed.
t_qor_err typed_send(t_object *x, t_messlist *m, t_symbol *s, t_qor_int ac, t_atom *av);

}  // namespace qor_dispatch
