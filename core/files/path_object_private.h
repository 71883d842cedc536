// Kernel objects whose records hold C++ members: the record is built in the
// block object_alloc made, keeping the object header it wrote.
#pragma once

#include <string.h>

#include <new>

#include "core/objects/object.h"

namespace qor_path {

// T's first member is `t_object ob`; null when the object cannot be made.
template <typename T>
T *make_object(t_class *c) {
  void *mem = c ? object_alloc(c) : nullptr;
  if (!mem) return nullptr;
  t_object head;
  memcpy(&head, mem, sizeof head);
  T *x = ::new (mem) T();
  memcpy(&x->ob, &head, sizeof head);
  return x;
}

// The class's free method: ends the C++ members; object_free frees the block.
template <typename T>
void end_object(T *x) {
  if (x) x->~T();
}

}  // namespace qor_path
