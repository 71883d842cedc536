// The per-class method cache: selector -> message entry (class_fastmess),
// selector -> the entry typedmess calls at class level (a method or its
// typed wrapper), and selector -> the class attribute a set or "get" form
// names. Misses are cached too. Filled on first use; class_cache_clear
// (adding a method, a typed wrapper or an attribute, registering) empties it
// by moving to a new generation.
//
// The caches hang in a fixed table keyed by the class record, so the record
// keeps its layout. Readers take no lock: a table slot is claimed once with
// a compare-and-swap, and each cache slot is a sequence lock, so a reader on
// another thread sees a whole entry or a miss, never a mix of two.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/objects/class.h"

enum e_class_cache_kind { CLASS_CACHE_MESS, CLASS_CACHE_LOOKUP, CLASS_CACHE_ATTR, CLASS_CACHE_KINDS };

constexpr int kClassCacheSlots = 32;  // per kind: cache_slot keeps five bits

struct class_cache_slot {
  uint32_t seq;         // odd while a writer fills the slot
  uint32_t generation;  // the cache's generation when filled
  const t_symbol *selector;
  void *value;
  intptr_t flag;
};

struct class_attr_named {
  t_symbol *name;
  t_object *attr;
};
struct class_sorted_attrs;

struct qor_class_cache {
  uint32_t generation;  // starts at 1: a zeroed slot never matches
  class_cache_slot slots[CLASS_CACHE_KINDS][kClassCacheSlots];
  class_sorted_attrs *sorted;  // the class attributes in name order, under a lock
};

struct class_cache_home {
  t_class *owner;  // claimed once, never given back
  qor_class_cache *cache;
};

constexpr int kClassCacheHomes = 8192;  // a power of two
constexpr int kClassCacheProbes = 32;
extern class_cache_home g_class_cache_homes[kClassCacheHomes];

namespace qor_class {

// Fibonacci hashing: the top bits of the address times 2^64 / phi.
inline uint64_t cache_hash(const void *p) { return (uint64_t)(uintptr_t)p * 0x9E3779B97F4A7C15ull; }

__attribute__((always_inline)) inline qor_class_cache *cache_get(const t_class *c) {
  uint64_t i = cache_hash(c) >> (64 - 13);
  for (int n = 0; n < kClassCacheProbes; n++, i = (i + 1) & (kClassCacheHomes - 1)) {
    class_cache_home *h = &g_class_cache_homes[i];
    t_class *owner = __atomic_load_n(&h->owner, __ATOMIC_ACQUIRE);
    if (owner == c) return __atomic_load_n(&h->cache, __ATOMIC_ACQUIRE);
    if (!owner) return nullptr;
  }
  return nullptr;
}

__attribute__((always_inline)) inline class_cache_slot *cache_slot(qor_class_cache *cache, int kind, const t_symbol *selector) {
  return &cache->slots[kind][cache_hash(selector) >> (64 - 5)];
}

// Whether the cache holds the selector; value and flag receive the entry.
__attribute__((always_inline)) inline bool cache_find(const t_class *c, int kind, const t_symbol *selector,
                                                      void **value, intptr_t *flag) {
  qor_class_cache *cache = cache_get(c);
  if (!cache) return false;
  class_cache_slot *s = cache_slot(cache, kind, selector);
  const uint32_t seq = __atomic_load_n(&s->seq, __ATOMIC_ACQUIRE);
  if (seq & 1) return false;
  // Acquire loads of fields the writer stores with release: a field from a
  // writer that began after the first read makes the second read differ.
  const uint32_t generation = __atomic_load_n(&s->generation, __ATOMIC_ACQUIRE);
  const t_symbol *sel = __atomic_load_n(&s->selector, __ATOMIC_ACQUIRE);
  void *v = __atomic_load_n(&s->value, __ATOMIC_ACQUIRE);
  intptr_t f = flag ? __atomic_load_n(&s->flag, __ATOMIC_ACQUIRE) : 0;
  if (__atomic_load_n(&s->seq, __ATOMIC_RELAXED) != seq) return false;
  if (sel != selector || generation != __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE))
    return false;
  *value = v;
  if (flag) *flag = f;
  return true;
}

// The kind tag in the first four type bytes of a message list's header entry.
inline uint32_t header_tag(const t_messlist *h) {
  uint32_t tag;
  memcpy(&tag, h->m_type, sizeof tag);
  return tag;
}

}  // namespace qor_class

QOR_BEGIN_C
// The cache's generation now, to be passed to class_cache_store with an entry
// found after reading it (0 when the cache cannot be made).
uint32_t class_cache_generation(t_class *c);
// Remembers an entry found in the given generation; dropped when the cache
// was cleared since, or when another thread is filling the same slot.
void class_cache_store(t_class *c, int kind, const t_symbol *selector, uint32_t generation,
                       void *value, intptr_t flag);
void class_cache_clear(t_class *c);
void class_cache_free(t_class *c);
QOR_END_C

// The class's attributes with their names, in name order (strcmp), made
// again after the cache was cleared (an attribute added).
void class_cache_sorted_attrs(t_class *c, std::vector<class_attr_named> &out);
