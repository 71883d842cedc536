// The look-up behind typedmess_lookup, inline for the typed entry points:
// the class's entry from its cache, the rest out of line.
#pragma once

#include "core/objects/class_private.h"
#include "core/objects/object.h"
#include "core/runtime/console.h"

namespace qor_dispatch {

// The class's entry for the selector (a direct-only method's typed wrapper
// instead when there is one), searched and remembered.
t_messlist *class_entry_miss(t_class *c, t_symbol *s);
// Attributes, then "anything", for a selector the class has no entry for.
t_messlist *lookup_beyond_class(t_object *x, t_class *c, t_symbol *s, t_qor_int flag);

// The class's entry for the selector when the cache holds a found one;
// null otherwise (a miss, or a selector the class has no entry for). x is a
// valid object.
__attribute__((always_inline)) inline t_messlist *cached_class_entry(const t_object *x, const t_symbol *s) {
  void *cached = nullptr;
  if (qor_class::cache_find(qor_class::class_of(x), CLASS_CACHE_LOOKUP, s, &cached, nullptr))
    return (t_messlist *)cached;
  return nullptr;
}

__attribute__((always_inline)) inline t_messlist *lookup(t_object *x, t_symbol *s, t_qor_int flag) {
  if (!x || x->o_magic != QOR_OBJECT_MAGIC) {
    bug("typedmess: %s: corrupt object", s ? s->s_name : "?");
    return nullptr;
  }
  t_class *c = qor_class::class_of(x);
  void *cached = nullptr;
  t_messlist *m;
  if (qor_class::cache_find(qor_class::class_of(x), CLASS_CACHE_LOOKUP, s, &cached, nullptr))
    m = (t_messlist *)cached;
  else
    m = class_entry_miss(c, s);
  if (__builtin_expect(m != nullptr, 1)) return m;
  return lookup_beyond_class(x, c, s, flag);
}

}  // namespace qor_dispatch
