// Filling and clearing the per-class method cache (class_cache_private.h).
#include "core/objects/class_cache_private.h"

#include <string.h>

#include <algorithm>
#include <mutex>

#include "core/objects/class_private.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_table_private.h"
#include "core/runtime/sysmem.h"

// A name-ordered copy of one class's attributes, stamped with the class generation it was built
// for. A different current generation means the copy is stale. Both fields are used under
// s_sorted_lock.
struct class_sorted_attrs {
  uint32_t generation;
  std::vector<class_attr_named> attrs;
};

class_cache_home g_class_cache_homes[kClassCacheHomes];
method_table_slot g_method_table[1 << QOR_METHOD_TABLE_BITS];
entry_table_slot g_entry_table[1 << QOR_METHOD_TABLE_BITS];
uint32_t g_method_table_generation = 1;

namespace {

// The class's home in the table, claimed when it has none; null when the
// probed run is full (the class then goes without cache).
class_cache_home *home_of(t_class *c, bool claim) {
  // The top 13 bits of the hash give a start index from 0 to 8191; the mask wraps the probe back
  // to 0 at the table's end.
  uint64_t i = qor_class::cache_hash(c) >> (64 - 13);
  for (int n = 0; n < kClassCacheProbes; n++, i = (i + 1) & (kClassCacheHomes - 1)) {
    class_cache_home *h = &g_class_cache_homes[i];
    t_class *owner = __atomic_load_n(&h->owner, __ATOMIC_ACQUIRE);
    if (owner == c) return h;
    if (owner) continue;
    // Owners are not removed when a class is freed, so an empty home ends the search: the class
    // cannot sit further along the run.
    if (!claim) return nullptr;
    // A failed exchange writes the winner into owner. If another thread claimed the home for this
    // same class, it is shared; otherwise probing goes on.
    if (__atomic_compare_exchange_n(&h->owner, &owner, c, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) ||
        owner == c)
      return h;
  }
  return nullptr;
}

std::mutex s_sorted_lock;

// Fills a sequence-locked slot: its count goes odd while fill stores the
// fields, then to the next even value; nothing when another thread is
// filling it.
template <class Fill>
void seq_fill(uint32_t *seq_at, Fill fill) {
  // For example, a count of 4 becomes 5 during the fill and 6 after it. A thread that finds 5, or
  // loses the exchange, gives up: the value just goes uncached.
  uint32_t seq = __atomic_load_n(seq_at, __ATOMIC_RELAXED);
  if ((seq & 1) ||
      !__atomic_compare_exchange_n(seq_at, &seq, seq + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  fill();
  __atomic_store_n(seq_at, seq + 2, __ATOMIC_RELEASE);
}

// Moves a generation on; 0 is never current, so a wrap skips it.
void generation_next(uint32_t *generation) {
  uint32_t next = __atomic_add_fetch(generation, 1, __ATOMIC_ACQ_REL);
  // After 0xFFFFFFFF the add gives 0, replaced by 1. The exchange acts only while the value is
  // still 0, so it cannot undo another thread's later step.
  if (!next) __atomic_compare_exchange_n(generation, &next, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Leaves out empty when the class has no attributes or the keys cannot be had. The order is
// strcmp's, so "Zoom" comes before "alpha".
void sorted_attrs_make(t_class *c, std::vector<class_attr_named> &out) {
  out.clear();
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!c->c_attributes || hashtab_getkeys(c->c_attributes, &n, &keys) != QOR_ERR_NONE || !keys) return;
  out.reserve((size_t)n);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *attr = nullptr;
    hashtab_lookup(c->c_attributes, keys[i], &attr);
    out.push_back({keys[i], attr});
  }
  sysmem_freeptr(keys);
  std::sort(out.begin(), out.end(),
            [](const class_attr_named &a, const class_attr_named &b) { return strcmp(a.name->s_name, b.name->s_name) < 0; });
}

// Finds or makes the class's cache. Null means the probed run is full or memory ran out, and
// callers must work without one.
qor_class_cache *cache_of(t_class *c) {
  class_cache_home *h = home_of(c, true);
  if (!h) return nullptr;
  qor_class_cache *cache = __atomic_load_n(&h->cache, __ATOMIC_ACQUIRE);
  if (cache) return cache;
  qor_class_cache *fresh = (qor_class_cache *)sysmem_newptrclear(sizeof(qor_class_cache));
  if (!fresh) return nullptr;
  // 0 tells callers that there is no cache, so a live one starts at 1.
  fresh->generation = 1;
  if (__atomic_compare_exchange_n(&h->cache, &cache, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return fresh;
  }
  sysmem_freeptr(fresh);  // another thread made it first
  return cache;
}

}  // namespace

// Read this before searching for a value and pass it to class_cache_store, which refuses 0.
uint32_t class_cache_generation(t_class *c) {
  qor_class_cache *cache = c ? cache_of(c) : nullptr;
  return cache ? __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE) : 0;
}

void class_cache_store(t_class *c, int kind, const t_symbol *selector, uint32_t generation,
                       void *value, intptr_t flag) {
  if (!c || !generation || kind < 0 || kind >= CLASS_CACHE_KINDS) return;
  qor_class_cache *cache = qor_class::cache_get(c);
  // If the caller read 5 and a clear has since made it 6, the value may come from the old class
  // state and is dropped.
  if (!cache || __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE) != generation) return;
  class_cache_slot *s = qor_class::cache_slot(cache, kind, selector);
  seq_fill(&s->seq, [&] {
    __atomic_store_n(&s->generation, generation, __ATOMIC_RELEASE);
    __atomic_store_n(&s->selector, selector, __ATOMIC_RELEASE);
    __atomic_store_n(&s->value, value, __ATOMIC_RELEASE);
    __atomic_store_n(&s->flag, flag, __ATOMIC_RELEASE);
  });
}

template <class V>
void dispatch_table_store(dispatch_table_slot<V> *table, const t_messlist *list, const t_symbol *selector,
                          uint32_t generation, V value) {
  // A null value is not stored, so failed look-ups are not remembered in these tables.
  if (!list || !selector || !value || generation != method_table_generation()) return;
  dispatch_table_slot<V> *s = qor_dispatch_table::dispatch_table_slot_of(table, list, selector);
  seq_fill(&s->seq, [&] {
    __atomic_store_n(&s->generation, generation, __ATOMIC_RELEASE);
    __atomic_store_n(&s->list, list, __ATOMIC_RELEASE);
    __atomic_store_n(&s->selector, selector, __ATOMIC_RELEASE);
    __atomic_store_n(&s->value, value, __ATOMIC_RELEASE);
  });
}

void method_table_store(const t_messlist *list, const t_symbol *selector, uint32_t generation, method fn) {
  dispatch_table_store(g_method_table, list, selector, generation, fn);
}

void entry_table_store(const t_messlist *list, const t_symbol *selector, uint32_t generation, t_messlist *entry) {
  dispatch_table_store(g_entry_table, list, selector, generation, entry);
}

// The class's own generation moves first: a filler that reads the table's
// new generation then finds the class cache cleared too.
void class_cache_clear(t_class *c) {
  // No slot is wiped; entries go stale by their number. The table generation is shared, so
  // clearing one class outdates every class's table entries.
  qor_class_cache *cache = c ? qor_class::cache_get(c) : nullptr;
  if (cache) generation_next(&cache->generation);
  generation_next(&g_method_table_generation);
}

void class_cache_free(t_class *c) {
  generation_next(&g_method_table_generation);
  class_cache_home *h = c ? home_of(c, false) : nullptr;
  // The home stays claimed: a class later made at the same address makes a
  // new cache there.
  qor_class_cache *cache = h ? __atomic_exchange_n(&h->cache, nullptr, __ATOMIC_ACQ_REL) : nullptr;
  if (!cache) return;
  {
    std::lock_guard<std::mutex> hold(s_sorted_lock);
    // The cache is raw zeroed memory with no destructor run, so the sorted list must be deleted
    // before the block is freed.
    delete cache->sorted;
  }
  sysmem_freeptr(cache);
}

void class_cache_sorted_attrs(t_class *c, std::vector<class_attr_named> &out) {
  out.clear();
  if (!c) return;
  qor_class_cache *cache = cache_of(c);
  // Read before the list is built: if the class changes meanwhile, the list keeps the older number
  // and the next call rebuilds it.
  const uint32_t generation = cache ? __atomic_load_n(&cache->generation, __ATOMIC_ACQUIRE) : 0;
  if (!cache) return sorted_attrs_make(c, out);
  std::lock_guard<std::mutex> hold(s_sorted_lock);
  class_sorted_attrs *&sorted = cache->sorted;
  if (!sorted || sorted->generation != generation) {
    if (!sorted) sorted = new class_sorted_attrs{};
    sorted_attrs_make(c, sorted->attrs);
    sorted->generation = generation;
  }
  // Copied while the lock is held, so the caller's list survives a later rebuild or free.
  out = sorted->attrs;
}

t_messlist *qor_class::fastmess_miss(const t_class *c, const t_symbol *selector) {
  t_class *k = (t_class *)c;
  // Taken before the search, so a clear during it makes the store drop the result. A null result
  // is stored too, which remembers that the selector is missing.
  const uint32_t generation = class_cache_generation(k);
  t_messlist *m = fastmess_search(c, selector);
  class_cache_store(k, CLASS_CACHE_MESS, selector, generation, m, 0);
  return m;
}
