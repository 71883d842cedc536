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

// The class's entry for the selector; null for one the class has no entry
// for. x is a valid object.
__attribute__((always_inline)) inline t_messlist *class_entry(t_object *x, t_symbol *s) {
  if (t_messlist *m = qor_dispatch_table::entry_table_find(x->o_messlist, s)) return m;
  return class_entry_found(x, s);
}

__attribute__((always_inline)) inline t_messlist *lookup(t_object *x, t_symbol *s, t_qor_int flag) {
  if (__builtin_expect(x && x->o_magic == QOR_OBJECT_MAGIC, 1))
    if (t_messlist *m = qor_dispatch_table::entry_table_find(x->o_messlist, s)) return m;
  return lookup_miss(x, s, flag);
}

}  // namespace qor_dispatch
