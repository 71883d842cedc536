// Pools of the small kernel objects that containers make and drop by the
// thousand (dictionaries, their entries, atom arrays, strings and their
// texts). Not for code outside the kernel's objects and sysmem_freeptr.
//
// Each thread keeps pages of 16 KB, each of blocks of one size, each page
// with its own free list. Objects made one after another so lie one after
// another, a tree is walked and freed along its addresses, and a page whose
// blocks have all come back is handed out again from its start. The page
// that blocks came back to last is used first, so a new tree lies in making
// order in memory that the cache likely still holds. A block freed on
// another thread goes back to its page through a lock-free list.
#pragma once

#include <stdint.h>

namespace qor_pool {

// The largest block a pool hands out.
constexpr uint32_t kMaxBlock = 256;

// A block of n bytes (1 to kMaxBlock), 16-aligned, without a header; it lies
// in a chunk of the small-block heap's chunk map (so the live-object registry
// marks it) of kind heap_chunkmap::chunk_kind::pool. Null when the thread has no
// pool any more (it is ending) or no memory is left.
void *alloc(uint32_t n);

// A block of n bytes from the pools when n is 1 to kMaxBlock and the
// thread has a pool, else from sysmem_newptr: either way one that the
// sysmem calls free, size and resize. Null when memory runs out.
char *new_block(uint64_t n);

// Gives back a block of alloc, from any thread (sysmem_freeptr does).
void free(void *p);

// The size of a block of alloc (its size class's, n rounded up to 16).
uint32_t block_size(void *p);

// Gives back to the system the memory of the calling thread's pages whose
// blocks have all come back (since the last call), and the system
// allocator's free memory; such a page takes fresh zero pages when it is
// used again. For the end of a large load, whose parsed document has been freed.
void release_free_memory();

// Bytes handed out and given back by every pool since the start.
void totals(uint64_t *allocated, uint64_t *freed);

}  // namespace qor_pool
