// Pointer blocks: small ones from the kernel heap, others from the system
// allocator, all behind the same 16-byte header; the object pools' blocks
// (object_pool_private.h), which have none, are told apart by their chunks.
#include "core/objects/heap.h"
#include "core/objects/object_pool_private.h"

#include "core/runtime/console.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// The header's size word is 32 bits.
constexpr t_qor_size kMaxBlock = 0xFFFFFFFFu - SYSMEM_HEADER_SIZE;

// Steps back from the data to the header; pool blocks have none, so callers must rule them out
// first.
inline t_sysmem_header *header_of(void *p) {
  return reinterpret_cast<t_sysmem_header *>(static_cast<char *>(p) - SYSMEM_HEADER_SIZE);
}

// The live system blocks, so that freeing one twice never reads memory the
// system already has back.
struct live_shard {
  std::mutex lock;
  std::unordered_set<uintptr_t> blocks;
};
constexpr int kShards = 64;

// Spreads the live blocks over 64 locks by address. The low four bits are dropped because 16-byte
// alignment leaves them zero, and the shift by 58 keeps the top 6 bits of the product, 0 to 63, so
// it must change together with kShards.
live_shard &shard_of(const void *p) {
  static live_shard *shards = new live_shard[kShards];  // lives to the end, past static destructors
  uintptr_t a = reinterpret_cast<uintptr_t>(p) >> 4;
  return shards[(a * 0x9E3779B97F4A7C15ull) >> 58];
}

// False means the set could not grow; sysmem_large_new then gives the block back, since
// sysmem_large_free would refuse a block it cannot find.
bool remember(void *p) {
  live_shard &s = shard_of(p);
  std::lock_guard<std::mutex> g(s.lock);
  try {
    s.blocks.insert(reinterpret_cast<uintptr_t>(p));
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void report_bad(void *ptr) {
  cpost("sysmem_freeptr: trying to free bad ptr %lx\n", (unsigned long)(uintptr_t)ptr);
}

}  // namespace

t_ptr sysmem_large_new(t_qor_size size) {
  // kMaxBlock keeps size plus the 16 header bytes within 32 bits: 4,294,967,279 is the largest
  // size that passes.
  void *raw = size <= kMaxBlock ? malloc(size + SYSMEM_HEADER_SIZE) : nullptr;
  if (raw && !remember(static_cast<char *>(raw) + SYSMEM_HEADER_SIZE)) {
    free(raw);
    raw = nullptr;
  }
  if (!raw) {
    cpost("sysmem_newptr: unable to allocate block of size %lld!\n", (long long)size);
    return nullptr;
  }
  t_sysmem_header *h = static_cast<t_sysmem_header *>(raw);
  h->size = (uint32_t)size;
  h->kind = SYSMEM_KIND_LARGE;
  h->guard = SYSMEM_GUARD_GOOD;
  h->zero = 0;
  return static_cast<t_ptr>(raw) + SYSMEM_HEADER_SIZE;
}

void sysmem_large_free(void *ptr) {
  t_sysmem_header *h = header_of(ptr);
  {
    live_shard &s = shard_of(ptr);
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.blocks.find(reinterpret_cast<uintptr_t>(ptr));
    // The set is asked first, and the guard is read only for a block known to be live.
    if (it == s.blocks.end() || h->guard != SYSMEM_GUARD_GOOD) {
      report_bad(ptr);
      return;
    }
    // Erased under the lock, so of two threads freeing the same pointer one finds it and the other
    // is reported.
    s.blocks.erase(it);
  }
  h->guard = 0;
  free(h);
}

t_ptr sysmem_newptr(t_qor_size size) {
  if (size == 0) return nullptr;
  // The cast keeps the value, as 32,751 is below the 32,767 a short can hold.
  if (size <= SYSMEM_SMALL_MAX) return getbytes((short)size);
  return sysmem_large_new(size);
}

t_ptr sysmem_newptrclear(t_qor_size size) {
  t_ptr p = sysmem_newptr(size);
  if (p) memset(p, 0, size);
  return p;
}

void sysmem_freeptr(void *ptr) {
  if (!ptr) return;
  switch (heap_chunkmap::kind_of(ptr)) {
    case heap_chunkmap::chunk_kind::heap: sysmem_small_free(ptr); return;
    case heap_chunkmap::chunk_kind::pool: qor_pool::free(ptr); return;
    // An address in no known chunk ends here too, and the live set then decides whether it is a
    // block.
    case heap_chunkmap::chunk_kind::none: sysmem_large_free(ptr); return;
  }
}

t_qor_size sysmem_ptrsize(void *ptr) {
  if (!ptr) return 0;
  return heap_chunkmap::kind_of(ptr) == heap_chunkmap::chunk_kind::pool ? qor_pool::block_size(ptr) : header_of(ptr)->size;
}

namespace {

// Moves to a new block even when shrinking. From 100 bytes to 40 it copies 40; from 100 to 160 it
// copies 100 and, with clear, zeroes the last 60.
t_ptr resize(void *ptr, t_qor_size newsize, bool clear) {
  if (!ptr) return clear ? sysmem_newptrclear(newsize) : sysmem_newptr(newsize);
  if (newsize == 0) {
    sysmem_freeptr(ptr);
    return nullptr;
  }
  t_ptr p = sysmem_newptr(newsize);
  if (!p) return nullptr;  // the old block stays as it was
  t_qor_size old = sysmem_ptrsize(ptr);
  memcpy(p, ptr, old < newsize ? old : newsize);
  if (clear && newsize > old) memset(p + old, 0, newsize - old);
  sysmem_freeptr(ptr);
  return p;
}

}  // namespace

t_ptr sysmem_resizeptr(void *ptr, t_qor_size newsize) { return resize(ptr, newsize, false); }
t_ptr sysmem_resizeptrclear(void *ptr, t_qor_size newsize) { return resize(ptr, newsize, true); }

void sysmem_copyptr(const void *src, void *dst, t_qor_size count) {
  if (src && dst && count) memmove(dst, src, count);
}
