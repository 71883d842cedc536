// object_alloc's block set-up, inline for the kernel's own containers
// (strings, atom arrays, dictionaries and their entries), which allocate
// many small instances.
#pragma once

#include <string.h>

#include "core/objects/class.h"
#include "core/objects/inheritance_stack_private.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/object_pool_private.h"
#include "core/objects/object_registry_private.h"
#include "core/runtime/sysmem.h"

namespace qor_object {

inline size_t header_size(const t_class *c) { return c->c_tiny ? offsetof(t_object, o_inlet) : sizeof(t_object); }
inline size_t instance_size(const t_class *c) { return c->c_size > header_size(c) ? c->c_size : header_size(c); }

// A block for an instance of c with its header set and registered, zeroed
// past the header when zero is set; null without memory.
inline t_object *new_block(const t_class *c, bool zero) {
  const size_t header = header_size(c), size = instance_size(c);
  // Containers' small objects come from the pools, the rest from the heap.
  void *pooled = (c->c_flags & QOR_CLASS_POOLED) && size <= qor_pool::kMaxBlock ? qor_pool::alloc((uint32_t)size) : nullptr;
  auto *x = reinterpret_cast<t_object *>(pooled ? pooled : sysmem_newptr(size));
  if (!x) return nullptr;
  x->o_messlist = c->c_messlist + 1;
  x->o_magic = QOR_OBJECT_MAGIC;
  qor_registry::add(x);
  if (!c->c_tiny) {
    x->o_inlet = nullptr;
    x->o_outlet = nullptr;
  }
  if (zero) memset(reinterpret_cast<char *>(x) + header, 0, size - header);
  return x;
}

// object_alloc(c) made here for a class whose instances need no extension,
// box or parameter set-up; any other class, an instance asked for while a
// subclass's constructor runs, or a kernel not yet started go to
// object_alloc.
inline void *alloc_plain(t_class *c) {
  if (!c || c->c_obexoffset > 0 || (c->c_flags & (QOR_CLASS_BOX | QOR_CLASS_PARAMETER)) ||
      qor_inheritance_stack || !obex_started())
    return object_alloc(c);
  return new_block(c, !(c->c_flags & QOR_CLASS_UNZEROED));
}

}  // namespace qor_object
