// Allocations counted in a benchmark program: blocks from the system
// allocator (malloc, calloc and realloc are counted here) and bytes from the
// kernel's small-block heaps. Defines the allocator entry points, so only one
// file of a program includes it.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>

#include "core/objects/heap.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace alloc_count {
inline std::atomic<uint64_t> s_mallocs{0};

inline uint64_t heap_bytes() {
  uint64_t total = 0;
  for (t_memoryheap *h : {heap_qor_mem(), heap_qor_16mem()}) {
    uint64_t allocated = 0, freed = 0;
    if (h) memoryheap_totals(h, &allocated, &freed);
    total += allocated;
  }
  return total;
}
}  // namespace alloc_count

extern "C" void *malloc(size_t n) {
  alloc_count::s_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t m) {
  alloc_count::s_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n) {
  alloc_count::s_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

// Allocations since it was made, reported per unit as the counters
// "mallocs_per_<unit>" and "heap_bytes_per_<unit>".
struct alloc_meter {
  uint64_t mallocs = alloc_count::s_mallocs.load();
  uint64_t bytes = alloc_count::heap_bytes();
  void report(benchmark::State &state, double units, const char *unit) {
    const double m = (double)(alloc_count::s_mallocs.load() - mallocs) / units;
    const double b = (double)(alloc_count::heap_bytes() - bytes) / units;
    const std::string per = std::string("_per_") + unit;
    state.counters["mallocs" + per] = m;
    state.counters["heap_bytes" + per] = b;
  }
};
