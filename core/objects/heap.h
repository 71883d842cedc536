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
  // Made with the chunk's first use, kept (and cleared) after it is freed.
  std::atomic<std::atomic<uint8_t> *> marks[1 << kLeafBits];
};
extern std::atomic<leaf *> g_top[1 << kTopBits];

// Whether p lies in a chunk of the 8-byte heap.
inline bool holds(const void *p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a >> 47) return false;
  leaf *l = g_top[a >> (kChunkShift + kLeafBits)].load(std::memory_order_acquire);
  if (!l) return false;
  uint32_t bit = (uint32_t)(a >> kChunkShift) & ((1u << kLeafBits) - 1);
  return (l->word[bit >> 6].load(std::memory_order_relaxed) >> (bit & 63)) & 1;
}

// The marks of the chunk holding p, or null when p lies in no chunk. Free
// for a user that keeps one mark per address (the live-object registry).
inline std::atomic<uint8_t> *marks_of(const void *p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a >> 47) return nullptr;
  leaf *l = g_top[a >> (kChunkShift + kLeafBits)].load(std::memory_order_acquire);
  if (!l) return nullptr;
  uint32_t bit = (uint32_t)(a >> kChunkShift) & ((1u << kLeafBits) - 1);
  if (!((l->word[bit >> 6].load(std::memory_order_acquire) >> (bit & 63)) & 1)) return nullptr;
  return l->marks[bit].load(std::memory_order_acquire);
}
}  // namespace heap_chunkmap
