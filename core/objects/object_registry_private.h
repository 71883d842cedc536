// The live marks of objects in the small-block heap's chunks, for the
// registry and for object_alloc's inline path.
#pragma once

#include <stdint.h>

#include <atomic>

#include "core/objects/heap.h"
#include "core/objects/object_registry.h"

namespace qor_registry {

// The byte of x among its chunk's marks.
inline std::atomic<uint8_t> *mark_in(std::atomic<uint8_t> *marks, const void *x) {
  return marks + (((uintptr_t)x & (((uintptr_t)1 << heap_chunkmap::kChunkShift) - 1)) >> 3);
}

// An object in a chunk of the small-block heap (most objects) is a byte in
// the chunk's marks: no lock, and no read-modify-write. Null elsewhere.
inline std::atomic<uint8_t> *mark_of(const void *x) {
  if ((uintptr_t)x & 7) return nullptr;
  std::atomic<uint8_t> *marks = heap_chunkmap::marks_of(x);
  return marks ? mark_in(marks, x) : nullptr;
}

// Records an object outside the heap's chunks (object_registry.cpp).
void add_unmarked(const void *x);

// object_registry_add of a non-null object, its common case inline.
inline void add(const void *x) {
  if (std::atomic<uint8_t> *m = mark_of(x)) {
    m->store(1, std::memory_order_release);
    return;
  }
  add_unmarked(x);
}

}  // namespace qor_registry
