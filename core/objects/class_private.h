// Inline pieces shared by the class, installer and dispatch code: the hot
// look-ups of dispatch (kernel entry points are not inlined across each
// other) and the reading of type codes.
#pragma once

#include <stdarg.h>
#include <string.h>

#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"

namespace qor_class {

// Reads up to max type codes from a variable argument list, stopping at the
// first 0; the rest of the eight bytes stays 0.
inline void read_types(char *types, int max, int first, va_list ap) {
  memset(types, 0, 8);
  int t = first;
  for (int i = 0; i < max && t; i++) {
    types[i] = (char)t;
    if (i + 1 < max) t = va_arg(ap, int);
  }
}

// Whether ancestor is among c's superclasses (c itself not counted).
inline bool is_ancestor(const t_class *ancestor, const t_class *c) {
  for (const t_class *k = c ? c->c_superclass : nullptr; k; k = k->c_superclass)
    if (k == ancestor) return true;
  return false;
}

// The class of a live object: the selector place of the header entry.
inline t_class *class_of(const t_object *x) { return (t_class *)x->o_messlist[-1].m_sym; }

// The search behind class_fastmess: the method-object table for a
// registered class of more than 20 entries, else a scan of the message list
// comparing selectors.
inline t_messlist *fastmess_search(const t_class *c, const t_symbol *selector) {
  if (c->c_methods && c->c_messcount > 20) {
    t_object *mo = nullptr;
    hashtab_lookup(c->c_methods, (t_symbol *)selector, &mo);
    return mo ? &((t_method_object *)mo)->mo_messlist : nullptr;
  }
  for (t_messlist *p = c->c_messlist + 1; p->m_sym; p++)
    if (p->m_sym == selector) return p;
  return nullptr;
}

// class_fastmess: the cached entry, else the search, remembered (the miss
// kept out of line so that the hit stays small enough to inline).
t_messlist *fastmess_miss(const t_class *c, const t_symbol *selector);

__attribute__((always_inline)) inline t_messlist *fastmess(const t_class *c, const t_symbol *selector) {
  if (!c || !c->c_messlist) return nullptr;
  void *cached = nullptr;
  if (cache_find(c, CLASS_CACHE_MESS, selector, &cached, nullptr)) return (t_messlist *)cached;
  return fastmess_miss(c, selector);
}

// class_mess: as fastmess, with the static entries for a class without
// message list and for "free".
inline t_messlist *mess(const t_class *c, const t_symbol *selector) {
  static t_symbol *const ps_free = gensym("free");
  if (!c || !c->c_messlist) return &g_mess_nonmethod;
  if (selector == ps_free) return &g_mess_free;
  return fastmess(c, selector);
}

}  // namespace qor_class
