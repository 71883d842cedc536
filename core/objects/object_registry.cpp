// Live objects: marks in the small-block heap's chunks, and for objects
// elsewhere shards of pointer sets, so threads that make and free objects
// rarely meet on one lock.
#include "core/objects/object_registry.h"

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "core/objects/object_registry_private.h"

using qor_registry::mark_of;

namespace {

constexpr size_t kShards = 64;

// Open addressing with the pointers in the slots themselves: no node is made
// per object, and adding or removing one touches a single slot in the common
// case. A removed pointer leaves a tombstone until the next rebuild.
class pointer_set {
 public:
  // The tombstone's value is no object's address: never added, never live.
  void insert(const void *x) {
    if (x == dead()) return;
    if ((used_ + 1) * 2 > slots_.size()) rebuild();
    size_t i = home(x), grave = npos;
    for (;; i = (i + 1) & mask()) {
      const void *at = slots_[i];
      if (at == x) return;
      if (at == dead() && grave == npos) grave = i;
      if (!at) break;
    }
    if (grave != npos) {
      i = grave;
    } else {
      used_++;
    }
    slots_[i] = x;
    live_++;
  }
  void erase(const void *x) {
    const size_t i = find(x);
    if (i == npos) return;
    slots_[i] = dead();
    live_--;
  }
  bool contains(const void *x) const { return find(x) != npos; }

 private:
  static constexpr size_t npos = (size_t)-1;
  static const void *dead() { return (const void *)(uintptr_t)1; }
  size_t mask() const { return slots_.size() - 1; }
  // The pointers of one shard share bits; mixing spreads them.
  size_t home(const void *x) const {
    uint64_t v = (uint64_t)(uintptr_t)x;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return (size_t)v & mask();
  }
  size_t find(const void *x) const {
    if (slots_.empty() || x == dead()) return npos;
    for (size_t i = home(x);; i = (i + 1) & mask()) {
      if (slots_[i] == x) return i;
      if (!slots_[i]) return npos;
    }
  }
  // A table at most a quarter full of the live pointers, without tombstones.
  void rebuild() {
    size_t size = 64;
    while (size < (live_ + 1) * 4) size *= 2;
    std::vector<const void *> old(size, nullptr);
    old.swap(slots_);
    used_ = live_ = 0;
    for (const void *x : old)
      if (x && x != dead()) {
        size_t i = home(x);
        while (slots_[i]) i = (i + 1) & mask();
        slots_[i] = x;
        used_++;
        live_++;
      }
  }

  std::vector<const void *> slots_;
  size_t used_ = 0;  // live pointers and tombstones
  size_t live_ = 0;
};

struct shard {
  std::mutex lock;
  pointer_set live;
};

shard &shard_of(const void *x) {
  static shard shards[kShards];
  return shards[((uintptr_t)x >> 4) % kShards];
}

}  // namespace

void qor_registry::add_unmarked(const void *x) {
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  s.live.insert(x);
}

void object_registry_add(const void *x) {
  if (x) qor_registry::add(x);
}

void object_registry_remove(const void *x) {
  if (!x) return;
  if (std::atomic<uint8_t> *m = mark_of(x)) {
    m->store(0, std::memory_order_release);
    return;
  }
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  s.live.erase(x);
}

t_qor_int object_islive(const void *x) {
  if (!x) return 0;
  if (std::atomic<uint8_t> *m = mark_of(x)) return m->load(std::memory_order_acquire);
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  return s.live.contains(x) ? 1 : 0;
}
