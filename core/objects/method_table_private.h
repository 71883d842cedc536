// What dispatch found last, for every class at once: small direct-mapped
// tables keyed by the receiver's message list and the selector, so that a
// repeated call reads the list, one slot and the generation. The method
// table holds the functions object_method calls, the entry table the
// message-list entries typedmess and object_method_typed call through.
// Filled from the per-class cache (class_cache_private.h) only, and emptied
// with it: class_cache_clear and class_cache_free move the one generation.
// A list freed and another made at its address is thus never matched.
//
// Readers take no lock: a slot is a sequence lock claimed with a
// compare-and-swap, so a reader on any thread sees a whole entry or a miss.
#pragma once

#include <stdint.h>

#include "core/objects/class.h"

template <class V>
struct alignas(32) dispatch_table_slot {  // one slot never spans two cache lines
  uint32_t seq;         // odd while a writer fills the slot
  uint32_t generation;  // g_method_table_generation when filled
  const t_messlist *list;
  const t_symbol *selector;
  V value;
};
using method_table_slot = dispatch_table_slot<method>;
using entry_table_slot = dispatch_table_slot<t_messlist *>;

// object_method's assembly entry reads the method table with these figures.
#define QOR_METHOD_TABLE_BITS 10
#define QOR_METHOD_TABLE_HASH 0x9E3779B1  // unsigned: it does not fit an int

QOR_BEGIN_C
extern __attribute__((visibility("hidden"))) method_table_slot g_method_table[1 << QOR_METHOD_TABLE_BITS];
extern __attribute__((visibility("hidden"))) entry_table_slot g_entry_table[1 << QOR_METHOD_TABLE_BITS];
// Starts at 1: a zeroed slot never matches.
extern __attribute__((visibility("hidden"))) uint32_t g_method_table_generation;
QOR_END_C

// The generation now, to be passed to method_table_store or
// entry_table_store with what was found after reading it.
inline uint32_t method_table_generation(void) { return __atomic_load_n(&g_method_table_generation, __ATOMIC_ACQUIRE); }

namespace qor_dispatch_table {

// Fibonacci hashing of the low 32 bits of the list and the selector.
template <class V>
__attribute__((always_inline)) inline dispatch_table_slot<V> *dispatch_table_slot_of(dispatch_table_slot<V> *table,
                                                                                      const t_messlist *list,
                                                                                      const t_symbol *selector) {
  const uint32_t key = (uint32_t)((uintptr_t)list ^ ((uintptr_t)selector << 4));
  return &table[(key * QOR_METHOD_TABLE_HASH) >> (32 - QOR_METHOD_TABLE_BITS)];
}

// The value stored for the list and selector; null on a miss. Each test is
// a branch of its own: a hit runs fewer instructions than one test of all
// the fields combined.
template <class V>
__attribute__((always_inline)) inline V dispatch_table_find(dispatch_table_slot<V> *table, const t_messlist *list,
                                                            const t_symbol *selector) {
  dispatch_table_slot<V> *s = dispatch_table_slot_of(table, list, selector);
  asm("" : "+r"(s));  // one base register for every field
  const uint32_t seq = __atomic_load_n(&s->seq, __ATOMIC_ACQUIRE);
  if (__builtin_expect(seq & 1, 0)) return nullptr;  // a writer is filling it
  if (__builtin_expect(__atomic_load_n(&s->list, __ATOMIC_ACQUIRE) != list, 0)) return nullptr;
  if (__builtin_expect(__atomic_load_n(&s->selector, __ATOMIC_ACQUIRE) != selector, 0)) return nullptr;
  if (__builtin_expect(__atomic_load_n(&s->generation, __ATOMIC_ACQUIRE) != method_table_generation(), 0))
    return nullptr;
  V value = __atomic_load_n(&s->value, __ATOMIC_ACQUIRE);
  if (__builtin_expect(__atomic_load_n(&s->seq, __ATOMIC_RELAXED) != seq, 0)) return nullptr;  // refilled since
  return value;
}

__attribute__((always_inline)) inline method method_table_find(const t_messlist *list, const t_symbol *selector) {
  return dispatch_table_find(g_method_table, list, selector);
}

__attribute__((always_inline)) inline t_messlist *entry_table_find(const t_messlist *list, const t_symbol *selector) {
  return dispatch_table_find(g_entry_table, list, selector);
}

}  // namespace qor_dispatch_table

QOR_BEGIN_C
// Remember fn or entry for the list and selector; dropped when a cache was
// cleared since, or when another thread is filling the same slot.
void method_table_store(const t_messlist *list, const t_symbol *selector, uint32_t generation, method fn);
void entry_table_store(const t_messlist *list, const t_symbol *selector, uint32_t generation, t_messlist *entry);
QOR_END_C
