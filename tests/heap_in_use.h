// Bytes held in the kernel's small-block heaps: the same figure before and
// after a round trip shows that it left nothing behind.
#pragma once

#include <stdint.h>

#include "core/objects/heap.h"

inline int64_t heap_in_use() {
  int64_t total = 0;
  for (t_memoryheap *h : {heap_qor_mem(), heap_qor_16mem()}) {
    uint64_t allocated = 0, freed = 0;
    if (h) memoryheap_totals(h, &allocated, &freed);
    total += (int64_t)(allocated - freed);
  }
  return total;
}
