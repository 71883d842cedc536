// Inside the kernel allocator: the small-block heap record and system blocks.
// Not for code outside the allocator.
#pragma once

#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// A heap: size-class free lists over large chunks, with a spare chunk.
struct memoryheap {
  char *cur;         // next free byte of the current chunk (granule-aligned)
  char *base;        // the current chunk's allocation
  char *end;         // end of the current chunk
  char *soft;        // end minus 1,024 bytes
  char *spare;       // a prepared chunk (granule-aligned), or null
  void **freelists;  // count heads; list i holds free blocks of i granules
  uint32_t chunksize;
  uint32_t granule;
  uint32_t count;
  uint32_t bigmask;  // a rounded size sharing a bit with it is too big
  uint64_t freed;    // byte totals of the locked path and of ended threads
  uint64_t allocated;
  uint32_t shift;    // log2(granule)
  // Kept besides the fields above:
  char *spare_base;      // allocation behind spare
  uint32_t link_offset;  // where a free block keeps its list link
  int slot;              // 0 or 1 for the kernel's two heaps, -1 otherwise
  uint64_t freed_mark;   // totals at the last utils_resetcount
  uint64_t allocated_mark;
  void *chunks;          // every chunk made, for giving them back
};

// A heap with chunks of chunksize bytes and count size classes of granule
// bytes (a power of two of at least 8). A free block keeps its list link
// link_offset bytes into it. Null when memory runs out.
t_memoryheap *memoryheap_new(uint32_t chunksize, uint32_t granule, uint32_t count,
                             uint32_t link_offset);
// n bytes, rounded up to the granule; sizes too big for the heap come from
// sysmem_newptr. Null when no chunk can be had.
void *memoryheap_getbytes(t_memoryheap *heap, uint32_t n);
// Gives back a block of memoryheap_getbytes with the same n.
void memoryheap_freebytes(t_memoryheap *heap, void *block, uint32_t n);
// Prepares the spare chunk when there is none.
void memoryheap_poll(t_memoryheap *heap);
// Allocated and freed byte totals since the last utils_resetcount.
void memoryheap_totals(t_memoryheap *heap, uint64_t *allocated, uint64_t *freed);

// The kernel's heaps once utils_init has made them, else null.
t_memoryheap *heap_qor_mem(void);
t_memoryheap *heap_qor_16mem(void);

// A system block of size bytes with the 'LARG' header; the caller's address.
// Null (with the report line) when the system has no memory.
t_ptr sysmem_large_new(t_qor_size size);
// Frees a block of sysmem_large_new. A pointer that is no such live block
// (a second free, a foreign pointer) or whose guard is broken is reported
// and left alone; the memory of a freed block is never read.
void sysmem_large_free(void *ptr);
// Frees a block of the 8-byte heap (its address lies in a heap chunk).
void sysmem_small_free(void *ptr);

// A chunk of the chunk map's size and alignment for an object pool, marked
// in the map (with marks for the registry) and as a pool's; null without
// memory. Pool chunks are kept for the life of the process.
char *heap_pool_chunk_new(void);

QOR_END_C

#include <atomic>

// Which 256 KB address ranges are chunks of the 8-byte heap: its chunks are
// aligned to their size, and a bit per range says whether it is one.
namespace heap_chunkmap {
constexpr int kChunkShift = 18;
constexpr int kLeafBits = 15;
constexpr int kTopBits = 47 - kChunkShift - kLeafBits;
// Marks of a chunk: a byte per 8-byte address in it, so that setting or
// clearing one is a plain store that no neighbour's change can undo.
constexpr int kMarkBytes = (1 << kChunkShift) / 8;
struct leaf {
  std::atomic<uint64_t> word[(1 << kLeafBits) / 64];
  // Which of those chunks are object pools' (core/objects/object_pool_private.h).
  std::atomic<uint64_t> pool_word[(1 << kLeafBits) / 64];
  // Made with the chunk's first use, kept (and cleared) after it is freed.
  std::atomic<std::atomic<uint8_t> *> marks[1 << kLeafBits];
};
extern std::atomic<leaf *> g_top[1 << kTopBits];

// The leaf and bit of the chunk holding p; false when p lies in no chunk.
inline bool find_chunk(const void *p, leaf **l, uint32_t *bit) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a >> 47) return false;
  *l = g_top[a >> (kChunkShift + kLeafBits)].load(std::memory_order_acquire);
  if (!*l) return false;
  *bit = (uint32_t)(a >> kChunkShift) & ((1u << kLeafBits) - 1);
  return ((*l)->word[*bit >> 6].load(std::memory_order_acquire) >> (*bit & 63)) & 1;
}

// Whether p lies in a chunk of the 8-byte heap (an object pool's included).
inline bool holds(const void *p) {
  leaf *l;
  uint32_t bit;
  return find_chunk(p, &l, &bit);
}

// What holds a block: no chunk, a chunk of the 8-byte heap's blocks, or a
// chunk of an object pool.
enum class chunk_kind { none, heap, pool };

inline chunk_kind kind_in(const leaf *l, uint32_t bit) {
  return (l->pool_word[bit >> 6].load(std::memory_order_relaxed) >> (bit & 63)) & 1 ? chunk_kind::pool : chunk_kind::heap;
}

inline chunk_kind kind_of(const void *p) {
  leaf *l;
  uint32_t bit;
  return find_chunk(p, &l, &bit) ? kind_in(l, bit) : chunk_kind::none;
}

// The marks of the chunk holding p (null when p lies in no chunk) and in
// *kind what kind_of gives, with one look-up. The marks are free for a user
// that keeps one mark per address (the live-object registry).
inline std::atomic<uint8_t> *locate(const void *p, chunk_kind *kind) {
  leaf *l;
  uint32_t bit;
  if (!find_chunk(p, &l, &bit)) {
    *kind = chunk_kind::none;
    return nullptr;
  }
  *kind = kind_in(l, bit);
  return l->marks[bit].load(std::memory_order_acquire);
}

// The marks of the chunk holding p, or null when p lies in no chunk.
inline std::atomic<uint8_t> *marks_of(const void *p) {
  chunk_kind kind;
  return locate(p, &kind);
}
}  // namespace heap_chunkmap
