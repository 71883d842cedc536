// The entry table of a dictionary: entries linked in key order, a bucket
// index for longer dictionaries, one spin lock, and walks that tolerate
// removal.
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/freeobject_private.h"
#include "core/objects/object.h"
#include "core/objects/owned_value_private.h"
#include "core/runtime/sysmem.h"

namespace qor_dictionary {

namespace {

// Dictionaries up to this many entries are searched along their order.
constexpr t_qor_int kLinearMax = 8;
constexpr t_qor_int kFirstBuckets = 32;
// The slot count whose order dictionary_getkeys reproduces.
constexpr uint32_t kTableOrderSlots = 59;

class table_lock {
 public:
  explicit table_lock(t_dictionary *d) : d_(d->readonly ? nullptr : d) { lock(); }
  ~table_lock() { unlock(); }
  table_lock(const table_lock &) = delete;
  table_lock &operator=(const table_lock &) = delete;

  void lock() {
    if (!d_ || held_) return;
    for (unsigned spins = 0;; spins++) {
      if (!__atomic_exchange_n(&d_->lockword, 1, __ATOMIC_ACQUIRE)) break;
      while (__atomic_load_n(&d_->lockword, __ATOMIC_RELAXED))
        if (++spins > 64) sched_yield();
    }
    held_ = true;
  }
  void unlock() {
    if (!d_ || !held_) return;
    __atomic_store_n(&d_->lockword, 0, __ATOMIC_RELEASE);
    held_ = false;
  }

 private:
  t_dictionary *d_;
  bool held_ = false;
};

inline size_t bucket_of(const t_dictionary *d, const t_symbol *key) {
  uint64_t k = reinterpret_cast<uintptr_t>(key);
  return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & static_cast<size_t>(d->bucketmask);
}

// The key's bit in keybits. Bits are only ever added (under the lock), so
// a clear bit tells a find that the key is absent without taking the lock.
inline uint64_t key_bit(const t_symbol *key) {
  uint64_t k = reinterpret_cast<uintptr_t>(key);
  return 1ull << ((k * 0x9E3779B97F4A7C15ull) >> 58);
}

void index_add(t_dictionary *d, t_dictionary_entry *e) {
  t_dictionary_entry **b = &d->buckets[bucket_of(d, e->key)];
  e->chain = *b;
  *b = e;
}

void index_remove(t_dictionary *d, t_dictionary_entry *e) {
  if (!d->buckets) return;
  for (t_dictionary_entry **p = &d->buckets[bucket_of(d, e->key)]; *p; p = &(*p)->chain)
    if (*p == e) {
      *p = e->chain;
      break;
    }
  e->chain = nullptr;
}

// Builds or doubles the index when the live entries outnumber its buckets. Without
// memory the dictionary stays searchable along its order.
void index_grow(t_dictionary *d) {
  t_qor_int buckets = d->buckets ? d->bucketmask + 1 : 0;
  if (d->count <= kLinearMax || d->count <= buckets) return;
  t_qor_int fresh = buckets ? buckets * 2 : kFirstBuckets;
  auto **table = reinterpret_cast<t_dictionary_entry **>(sysmem_newptrclear(static_cast<t_qor_size>(fresh) * sizeof(void *)));
  if (!table) return;
  sysmem_freeptr(d->buckets);
  d->buckets = table;
  d->bucketmask = fresh - 1;
  for (t_dictionary_entry *e = d->first; e; e = e->next)
    if (!e->dead) index_add(d, e);
}

t_dictionary_entry *find_locked(t_dictionary *d, const t_symbol *key) {
  if (d->buckets) {
    for (t_dictionary_entry *e = d->buckets[bucket_of(d, key)]; e; e = e->chain)
      if (e->key == key) return e;
    return nullptr;
  }
  for (t_dictionary_entry *e = d->first; e; e = e->next)
    if (e->key == key && !e->dead) return e;
  return nullptr;
}

void order_unlink(t_dictionary *d, t_dictionary_entry *e) {
  (e->prev ? e->prev->next : d->first) = e->next;
  (e->next ? e->next->prev : d->last) = e->prev;
  e->prev = e->next = nullptr;
}

// Takes e out of the key and the index; true when the caller frees it now,
// false when a walk is running and the last walk frees it.
bool detach_locked(t_dictionary *d, t_dictionary_entry *e) {
  index_remove(d, e);
  d->count--;
  if (d->walkers > 0) {
    e->dead = 1;  // stays linked so that walks can step over it
    return false;
  }
  order_unlink(d, e);
  return true;
}

// Frees an entry as object_free does, through the entry class's free method
// directly.
inline void release(t_dictionary_entry *e) { freeobject_owned(e, entry_free); }

void free_entry(t_dictionary_entry *e, bool keep_value) {
  if (keep_value) atom_setlong(&e->value, 0);
  release(e);
}

// The dead entries, unlinked; called when the last walk ends.
std::vector<t_dictionary_entry *> sweep_locked(t_dictionary *d) {
  std::vector<t_dictionary_entry *> dead;
  for (t_dictionary_entry *e = d->first, *next; e; e = next) {
    next = e->next;
    if (!e->dead) continue;
    order_unlink(d, e);
    dead.push_back(e);
  }
  return dead;
}

}  // namespace

t_dictionary_entry *find(t_dictionary *d, t_symbol *key) {
  if (!d || !key || !(__atomic_load_n(&d->keybits, __ATOMIC_ACQUIRE) & key_bit(key))) return nullptr;
  table_lock guard(d);
  return find_locked(d, key);
}

void store_entry(t_dictionary *d, t_dictionary_entry *e) {
  e->prev = e->next = e->chain = nullptr;
  e->dead = 0;
  t_dictionary_entry *old = nullptr;
  bool free_old = false;
  {
    table_lock guard(d);
    const uint64_t held = __atomic_load_n(&d->keybits, __ATOMIC_RELAXED), bit = key_bit(e->key);
    // A key whose bit is clear was never stored.
    old = (held & bit) ? find_locked(d, e->key) : nullptr;
    if (old) free_old = detach_locked(d, old);
    const uint64_t bits = held | bit;
    __atomic_store_n(&d->keybits, bits, __ATOMIC_RELEASE);
    e->prev = d->last;
    (d->last ? d->last->next : d->first) = e;
    d->last = e;
    d->count++;
    if (d->buckets) index_add(d, e);
    index_grow(d);
  }
  if (!old) return;
  // The old entry keeps the object being stored alive for the new one.
  bool same_object = old->value.a_type == A_OBJ && e->value.a_type == A_OBJ && old->value.a_w.w_obj == e->value.a_w.w_obj;
  if (same_object) atom_setlong(&old->value, 0);
  if (free_old) free_entry(old, false);
}

t_qor_err remove_key(t_dictionary *d, t_symbol *key, bool keep_value) {
  if (!d || !key) return QOR_ERR_GENERIC;
  t_dictionary_entry *e;
  bool free_now;
  {
    table_lock guard(d);
    e = find_locked(d, key);
    if (!e) return QOR_ERR_GENERIC;
    free_now = detach_locked(d, e);
    if (keep_value) atom_setlong(&e->value, 0);
  }
  if (free_now) free_entry(e, false);
  return QOR_ERR_NONE;
}

void clear_entries(t_dictionary *d) {
  t_dictionary_entry *e;
  {
    table_lock guard(d);
    if (d->walkers > 0) {
      // The running walks still step along the entries: the last one frees them.
      for (e = d->first; e; e = e->next) e->dead = 1;
      d->count = 0;
      sysmem_freeptr(d->buckets);
      d->buckets = nullptr;
      d->bucketmask = 0;
      return;
    }
    e = d->first;
    d->first = d->last = nullptr;
    d->count = 0;
    sysmem_freeptr(d->buckets);
    d->buckets = nullptr;
    d->bucketmask = 0;
  }
  while (e) {
    t_dictionary_entry *next = e->next;
    e->prev = e->next = e->chain = nullptr;
    release(e);
    e = next;
  }
}

void walk(t_dictionary *d, t_llfn fn, void *arg) {
  if (!d || !fn) return;
  table_lock guard(d);
  d->walkers++;
  for (t_dictionary_entry *e = d->first; e;) {
    if (e->dead) {
      e = e->next;
      continue;
    }
    t_dictionary_entry *next = e->next;
    guard.unlock();
    fn(e, arg);
    guard.lock();
    // An entry removed during the call is dead and still linked: its next
    // pointer stays valid until the sweep.
    e = next;
  }
  std::vector<t_dictionary_entry *> dead;
  if (--d->walkers == 0) dead = sweep_locked(d);
  guard.unlock();
  for (t_dictionary_entry *e : dead) release(e);
}

t_symbol **keys(t_dictionary *d, bool table_order, t_qor_int *n) {
  *n = 0;
  if (!d) return nullptr;
  std::vector<t_symbol *> found;
  {
    table_lock guard(d);
    found.reserve(static_cast<size_t>(d->count));
    for (t_dictionary_entry *e = d->first; e; e = e->next)
      if (!e->dead) found.push_back(e->key);
  }
  if (found.empty()) return nullptr;
  if (table_order)
    std::stable_sort(found.begin(), found.end(), [](const t_symbol *a, const t_symbol *b) {
      auto slot = [](const t_symbol *s) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)) % kTableOrderSlots; };
      return slot(a) < slot(b);
    });
  auto **out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_qor_size>(found.size() * sizeof(t_symbol *))));
  if (!out) return nullptr;
  std::copy(found.begin(), found.end(), out);
  *n = static_cast<t_qor_int>(found.size());
  return out;
}

void swap_entries(t_dictionary *a, t_dictionary *b) {
  table_lock ga(a), gb(b);
  std::swap(a->first, b->first);
  std::swap(a->last, b->last);
  std::swap(a->buckets, b->buckets);
  std::swap(a->count, b->count);
  std::swap(a->bucketmask, b->bucketmask);
  const uint64_t bits = a->keybits | b->keybits;
  __atomic_store_n(&a->keybits, bits, __ATOMIC_RELEASE);
  __atomic_store_n(&b->keybits, bits, __ATOMIC_RELEASE);
}

}  // namespace qor_dictionary
