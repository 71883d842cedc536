// Live objects in shards of pointer sets, so threads that make and free
// objects rarely meet on one lock.
#include "core/objects/object_registry.h"

#include <stdint.h>

#include <mutex>
#include <unordered_set>

namespace {

constexpr size_t kShards = 64;

struct shard {
  std::mutex lock;
  std::unordered_set<const void *> live;
};

shard &shard_of(const void *x) {
  static shard shards[kShards];
  return shards[((uintptr_t)x >> 4) % kShards];
}

}  // namespace

void object_registry_add(const void *x) {
  if (!x) return;
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  s.live.insert(x);
}

void object_registry_remove(const void *x) {
  if (!x) return;
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  s.live.erase(x);
}

t_atom_long object_islive(const void *x) {
  if (!x) return 0;
  shard &s = shard_of(x);
  std::lock_guard<std::mutex> hold(s.lock);
  return s.live.count(x) ? 1 : 0;
}
