// Small-block heaps: size-class free lists over large chunks. Each thread
// keeps a cache of free blocks per size class in front of the shared lists,
// so that the common allocation and free take no lock.
#include "core/objects/heap.h"

#include "core/runtime/console.h"

#include <atomic>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "core/objects/object_pool_private.h"
#include "core/runtime/qor_receiver.h"


char g_util_heap_init = 0;
char g_qor_memislow = 0;

std::atomic<heap_chunkmap::leaf *> heap_chunkmap::g_top[1 << heap_chunkmap::kTopBits];

namespace {

constexpr uint32_t kHeap8Chunk = 0x40000, kHeap8Granule = 8, kHeap8Count = 2048;
constexpr uint32_t kHeap16Chunk = 0x8000, kHeap16Granule = 16, kHeap16Count = 512;
// A block of the 8-byte heap starts with the pointer-block header; its list
// link goes after it so that a freed block still shows 'SMAL' and a cleared guard.
constexpr uint32_t kHeap8Link = SYSMEM_HEADER_SIZE;
constexpr uint32_t kSoftMargin = 1024;
static_assert(kHeap8Chunk == 1u << heap_chunkmap::kChunkShift);

// Blocks up to this size are cached per thread, at most about
// kCacheClassBytes bytes of each size class.
constexpr uint32_t kCacheMaxBlock = 2064;
constexpr uint32_t kCacheClassBytes = 32768;
constexpr uint32_t kCacheClasses[2] = {kCacheMaxBlock / kHeap8Granule + 1,
                                       kCacheMaxBlock / kHeap16Granule + 1};

// One mutex guards both heaps and the registry of thread caches.
std::mutex g_memheap_critical;

// Read on every allocation, written only when the heaps are made or released.
struct alignas(64) heap_globals {
  std::atomic<t_memoryheap *> heaps[2];  // s_util_heap_qor_mem, s_util_heap_qor_16mem
  std::atomic<uint64_t> epoch[2];        // advances whenever that heap is released
};
heap_globals s_heaps;

struct cache_class {
  void *head;
  std::atomic<uint32_t> count;  // written by the owner only, read by freelist_total
  uint32_t batch;               // blocks to fetch at the next refill
};

// Written only by its thread; the totals are atomics so that the report
// can read them from another thread under the mutex.
struct thread_cache {
  uint64_t epoch[2];
  std::atomic<uint64_t> epoch_seen[2];
  std::atomic<uint64_t> allocated[2];
  std::atomic<uint64_t> freed[2];
  thread_cache *next;
  thread_cache *prev;
  cache_class classes0[kCacheClasses[0]];
  cache_class classes1[kCacheClasses[1]];
};

thread_cache *const kCacheGone = reinterpret_cast<thread_cache *>(uintptr_t(1));
__attribute__((tls_model("initial-exec"))) thread_local thread_cache *t_cache = nullptr;
thread_cache *s_caches = nullptr;  // registry, under the mutex

struct cache_owner {
  bool armed = false;
  ~cache_owner();
};
thread_local cache_owner t_cache_owner;

inline void add_owned(std::atomic<uint64_t> &a, uint64_t v) {
  a.store(a.load(std::memory_order_relaxed) + v, std::memory_order_relaxed);
}

inline void *&link_of(void *block, uint32_t offset) {
  return *reinterpret_cast<void **>(static_cast<char *>(block) + offset);
}

inline char *align_up(char *p, uint32_t granule) {
  return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + granule - 1) &
                                  ~uintptr_t(granule - 1));
}

// Chains of free blocks that caches gave back whole, per kernel heap and
// class (mutex held). A refill takes one chain without walking it.
struct free_chain {
  void *first;
  uint32_t count;
};
struct chain_stack {
  free_chain *items;
  uint32_t n, cap;
};
chain_stack s_chains[2][kCacheClasses[0]];

bool push_chain_locked(int s, uint32_t idx, void *first, uint32_t count) {
  chain_stack &st = s_chains[s][idx];
  if (st.n == st.cap) {
    uint32_t cap = st.cap ? st.cap * 2 : 16;
    free_chain *items = static_cast<free_chain *>(realloc(st.items, cap * sizeof(free_chain)));
    if (!items) return false;
    st.items = items;
    st.cap = cap;
  }
  st.items[st.n++] = {first, count};
  return true;
}

void drop_chains_locked(int s) {
  for (chain_stack &st : s_chains[s]) {
    free(st.items);
    st = {};
  }
}

// Most blocks a thread keeps of one size class, by heap and class index.
struct class_caps {
  uint8_t cap[2][kCacheClasses[0]];
  constexpr class_caps() : cap{} {
    for (int s = 0; s < 2; s++)
      for (uint32_t i = 1; i < kCacheClasses[s]; i++) {
        uint32_t c = kCacheClassBytes / (i << (s == 0 ? 3 : 4));
        cap[s][i] = (uint8_t)(c < 8 ? 8 : c > 128 ? 128 : c);
      }
  }
};
constexpr class_caps kCaps;

inline bool debugging() { return g_qor_debug != 0; }

// ---- Chunks -------------------------------------------------------------------

// A chunk's marks, all clear: made on its first use. False without memory.
// They are mapped zero pages, so that a page of marks costs memory only once
// a mark in it is set (blocks that are no objects leave theirs unset).
bool chunk_marks_clear(std::atomic<std::atomic<uint8_t> *> &slot) {
  using heap_chunkmap::kMarkBytes;
  std::atomic<uint8_t> *m = slot.load(std::memory_order_acquire);
  if (m) {
    for (int i = 0; i < kMarkBytes; i++) m[i].store(0, std::memory_order_relaxed);
    return true;
  }
  void *pages = mmap(nullptr, kMarkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return false;
  m = static_cast<std::atomic<uint8_t> *>(pages);
  slot.store(m, std::memory_order_release);
  return true;
}

// False when there is no memory for the map's leaf or the chunk's marks.
bool chunkmap_mark(const void *chunk, bool on) {
  using namespace heap_chunkmap;
  uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
  std::atomic<leaf *> &slot = g_top[a >> (kChunkShift + kLeafBits)];
  leaf *l = slot.load(std::memory_order_acquire);
  if (!l) {
    // Leaves are never freed; of two threads making one, the first wins.
    leaf *fresh = new (std::nothrow) leaf();
    if (!fresh) return false;
    if (slot.compare_exchange_strong(l, fresh, std::memory_order_acq_rel)) l = fresh;
    else delete fresh;
  }
  uint32_t bit = (uint32_t)(a >> kChunkShift) & ((1u << kLeafBits) - 1);
  uint64_t mask = uint64_t(1) << (bit & 63);
  if (on && !chunk_marks_clear(l->marks[bit])) return false;
  if (on) l->word[bit >> 6].fetch_or(mask, std::memory_order_release);
  else l->word[bit >> 6].fetch_and(~mask, std::memory_order_release);
  return true;
}

// A new chunk: its allocation, and the granule-aligned start in *start. The
// 8-byte heap's chunks are aligned to their size and marked in the chunk map.
char *chunk_new(const t_memoryheap *h, char **start) {
  if (h->slot == 0) {
    char *raw = static_cast<char *>(aligned_alloc(kHeap8Chunk, kHeap8Chunk));
    if (raw && !chunkmap_mark(raw, true)) {
      free(raw);
      raw = nullptr;
    }
    if (!raw) {
      cpost("sysmem_newptr: unable to allocate block of size %lld!\n", (long long)kHeap8Chunk);
      return nullptr;
    }
    *start = raw;
    return raw;
  }
  char *raw = sysmem_large_new((t_qor_size)h->chunksize + h->granule);
  *start = raw ? align_up(raw, h->granule) : nullptr;
  return raw;
}

void chunk_free(const t_memoryheap *h, char *raw) {
  if (!raw) return;
  if (h->slot == 0) {
    chunkmap_mark(raw, false);
    free(raw);
  } else {
    sysmem_large_free(raw);
  }
}

// Every chunk a heap made, current or abandoned, so that the heap can give
// them all back. The chunks of a heap released while its blocks were in use
// move to s_kept_chunks for the life of the process, so that those blocks stay
// valid. Both lists change under g_memheap_critical (or before the heap is
// shared).
struct heap_chunk {
  char *raw;
  heap_chunk *next;
};
heap_chunk *s_kept_chunks = nullptr;

// False when no record could be made: the caller frees the chunk.
bool note_chunk(t_memoryheap *h, char *raw) {
  heap_chunk *c = static_cast<heap_chunk *>(malloc(sizeof(heap_chunk)));
  if (!c) return false;
  *c = {raw, static_cast<heap_chunk *>(h->chunks)};
  h->chunks = c;
  return true;
}

void keep_chunks_locked(t_memoryheap *h) {
  for (heap_chunk *c = static_cast<heap_chunk *>(h->chunks), *next; c; c = next) {
    next = c->next;
    c->next = s_kept_chunks;
    s_kept_chunks = c;
  }
  h->chunks = nullptr;
}

void free_chunks(t_memoryheap *h) {
  for (heap_chunk *c = static_cast<heap_chunk *>(h->chunks), *next; c; c = next) {
    next = c->next;
    chunk_free(h, c->raw);
    free(c);
  }
  h->chunks = nullptr;
}

// ---- Cutting blocks (mutex held) ------------------------------------------------

bool make_spare_locked(t_memoryheap *h) {
  char *start;
  char *raw = chunk_new(h, &start);
  if (!raw) return false;
  if (!note_chunk(h, raw)) {
    chunk_free(h, raw);
    return false;
  }
  h->spare_base = raw;
  h->spare = start;
  return true;
}

// What a cut did that is posted once the mutex is released.
struct cut_notes {
  bool low = false;
  char *newchunk = nullptr;
};

char *cut_locked(t_memoryheap *h, uint32_t n, cut_notes &notes) {
  if (!h->spare) make_spare_locked(h);
  char *next = h->cur + n;
  if (!h->spare && next > h->soft) {
    __atomic_store_n(&g_qor_memislow, 1, __ATOMIC_RELAXED);
    notes.low = true;
  }
  if (next > h->end) {
    if (!h->spare) return nullptr;
    // The rest of the old chunk is abandoned.
    h->base = h->spare_base;
    h->cur = h->spare;
    h->end = h->cur + h->chunksize;
    h->soft = h->end - kSoftMargin;
    h->spare = h->spare_base = nullptr;
    notes.newchunk = h->base;
    make_spare_locked(h);
    next = h->cur + n;
  }
  char *block = h->cur;
  h->cur = next;
  return block;
}

void post_notes(const cut_notes &notes) {
  if (!debugging()) return;
  if (notes.low) post("setting g_qor_memislow");
  if (notes.newchunk) post("ate new alloc %lx", (unsigned long)(uintptr_t)notes.newchunk);
}

inline void *pop_locked(t_memoryheap *h, uint32_t idx) {
  void *b = h->freelists[idx];
  if (b) h->freelists[idx] = link_of(b, h->link_offset);
  return b;
}

inline void push_locked(t_memoryheap *h, uint32_t idx, void *b) {
  link_of(b, h->link_offset) = h->freelists[idx];
  h->freelists[idx] = b;
}

// The locked path: a block of n (rounded, in range) bytes.
void *get_locked(t_memoryheap *h, uint32_t n) {
  cut_notes notes;
  void *b;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    b = pop_locked(h, n >> h->shift);
    if (!b) b = cut_locked(h, n, notes);
    if (b) h->allocated += n;
  }
  post_notes(notes);
  return b;
}

void put_locked(t_memoryheap *h, void *b, uint32_t n) {
  std::lock_guard<std::mutex> g(g_memheap_critical);
  h->freed += n;
  push_locked(h, n >> h->shift, b);
}

// ---- Thread caches -------------------------------------------------------------

inline cache_class *classes_of(thread_cache *tc, int slot) {
  return slot == 0 ? tc->classes0 : tc->classes1;
}

// The cache's part for heap S starts over at the heap's current epoch (mutex
// held). Blocks it held belong to a released heap and are dropped.
void reset_cache(thread_cache *tc, int s) {
  uint64_t epoch = s_heaps.epoch[s].load(std::memory_order_relaxed);
  cache_class *cls = classes_of(tc, s);
  for (uint32_t i = 0; i < kCacheClasses[s]; i++) {
    cls[i].head = nullptr;
    cls[i].count.store(0, std::memory_order_relaxed);
    cls[i].batch = 0;
  }
  tc->allocated[s].store(0, std::memory_order_relaxed);
  tc->freed[s].store(0, std::memory_order_relaxed);
  tc->epoch[s] = epoch;
  tc->epoch_seen[s].store(epoch, std::memory_order_relaxed);
}

__attribute__((noinline)) thread_cache *cache_slow(int s) {
  thread_cache *tc = t_cache;
  if (tc == kCacheGone) return nullptr;  // the thread is ending
  std::lock_guard<std::mutex> g(g_memheap_critical);
  if (!tc) {
    tc = new (std::nothrow) thread_cache();
    if (!tc) return nullptr;
    reset_cache(tc, 0);
    reset_cache(tc, 1);
    tc->next = s_caches;
    if (s_caches) s_caches->prev = tc;
    s_caches = tc;
    t_cache = tc;
    t_cache_owner.armed = true;  // registers the release at thread exit
  } else {
    reset_cache(tc, s);
  }
  return tc;
}

// This thread's cache for heap S, or null when it has none (thread exit).
template <int S>
inline thread_cache *my_cache() {
  thread_cache *tc = t_cache;
  if (__builtin_expect(reinterpret_cast<uintptr_t>(tc) > 1, 1) &&
      __builtin_expect(tc->epoch[S] == s_heaps.epoch[S].load(std::memory_order_relaxed), 1))
    return tc;
  return cache_slow(S);
}

// Splices a chain of blocks (first .. last) onto a shared list (mutex held).
inline void splice_locked(t_memoryheap *h, uint32_t idx, void *first, void *last) {
  link_of(last, h->link_offset) = h->freelists[idx];
  h->freelists[idx] = first;
}

cache_owner::~cache_owner() {
  thread_cache *tc = t_cache;
  t_cache = kCacheGone;
  if (reinterpret_cast<uintptr_t>(tc) <= 1) return;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    for (int s = 0; s < 2; s++) {
      t_memoryheap *h = s_heaps.heaps[s].load(std::memory_order_relaxed);
      if (!h || tc->epoch[s] != s_heaps.epoch[s].load(std::memory_order_relaxed)) continue;
      cache_class *cls = classes_of(tc, s);
      for (uint32_t i = 0; i < kCacheClasses[s]; i++) {
        if (!cls[i].head) continue;
        void *last = cls[i].head;
        while (link_of(last, h->link_offset)) last = link_of(last, h->link_offset);
        splice_locked(h, i, cls[i].head, last);
      }
      h->allocated += tc->allocated[s].load(std::memory_order_relaxed);
      h->freed += tc->freed[s].load(std::memory_order_relaxed);
    }
    if (tc->prev) tc->prev->next = tc->next;
    else s_caches = tc->next;
    if (tc->next) tc->next->prev = tc->prev;
  }
  delete tc;
}

// Fills an empty class from the shared list, then from the chunk; answers
// one block and caches the others.
template <int S>
void *refill(t_memoryheap *h, cache_class &c, uint32_t idx, uint32_t n) {
  constexpr uint32_t link = S == 0 ? kHeap8Link : 0;
  uint32_t cap = kCaps.cap[S][idx];
  uint32_t want = c.batch ? c.batch : 2;
  c.batch = want * 2 > cap / 2 ? cap / 2 : want * 2;
  void *first = nullptr;
  uint32_t got = 0;
  cut_notes notes;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    chain_stack &st = s_chains[S][idx];
    if (st.n && s_heaps.heaps[S].load(std::memory_order_relaxed) == h) {
      free_chain ch = st.items[--st.n];
      first = ch.first;
      c.head = link_of(first, link);
      got = ch.count;
      want = 0;
    }
    while (got < want) {
      void *b = pop_locked(h, idx);
      if (!b) b = cut_locked(h, n, notes);
      if (!b) break;
      if (!first) {
        first = b;
      } else {
        link_of(b, link) = c.head;
        c.head = b;
      }
      got++;
    }
  }
  if (got > 1) c.count.store(c.count.load(std::memory_order_relaxed) + got - 1, std::memory_order_relaxed);
  post_notes(notes);
  return first;
}

// Moves the older half of an overfull class to the shared chains.
template <int S>
void trim(t_memoryheap *h, cache_class &c, uint32_t idx) {
  constexpr uint32_t link = S == 0 ? kHeap8Link : 0;
  uint32_t keep = kCaps.cap[S][idx] / 2;
  void *last_kept = c.head;
  for (uint32_t i = 1; i < keep; i++) last_kept = link_of(last_kept, link);
  void *first = link_of(last_kept, link);
  link_of(last_kept, link) = nullptr;
  uint32_t moved = c.count.load(std::memory_order_relaxed) - keep;
  c.count.store(keep, std::memory_order_relaxed);
  std::lock_guard<std::mutex> g(g_memheap_critical);
  if (s_heaps.heaps[S].load(std::memory_order_relaxed) == h && push_chain_locked(S, idx, first, moved))
    return;
  void *last = first;
  while (link_of(last, link)) last = link_of(last, link);
  splice_locked(h, idx, first, last);
}

// A block of n bytes (rounded, in range) from kernel heap S.
template <int S>
inline void *heap_get(t_memoryheap *h, uint32_t n) {
  constexpr uint32_t shift = S == 0 ? 3 : 4;
  constexpr uint32_t link = S == 0 ? kHeap8Link : 0;
  uint32_t idx = n >> shift;
  thread_cache *tc;
  if (idx < kCacheClasses[S] && (tc = my_cache<S>())) {
    cache_class &c = classes_of(tc, S)[idx];
    void *b = c.head;
    if (__builtin_expect(b != nullptr, 1)) {
      c.head = link_of(b, link);
      __builtin_prefetch(c.head, 1);  // the next block's link is read at the next get
      c.count.store(c.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    } else {
      b = refill<S>(h, c, idx, n);
      if (!b) return nullptr;
    }
    add_owned(tc->allocated[S], n);
    return b;
  }
  return get_locked(h, n);
}

template <int S>
inline void heap_put(t_memoryheap *h, void *b, uint32_t n) {
  constexpr uint32_t shift = S == 0 ? 3 : 4;
  constexpr uint32_t link = S == 0 ? kHeap8Link : 0;
  uint32_t idx = n >> shift;
  thread_cache *tc;
  if (idx < kCacheClasses[S] && (tc = my_cache<S>())) {
    add_owned(tc->freed[S], n);
    cache_class &c = classes_of(tc, S)[idx];
    link_of(b, link) = c.head;
    c.head = b;
    uint32_t count = c.count.load(std::memory_order_relaxed) + 1;
    c.count.store(count, std::memory_order_relaxed);
    if (__builtin_expect(count > kCaps.cap[S][idx], 0)) trim<S>(h, c, idx);
    return;
  }
  put_locked(h, b, n);
}

inline t_memoryheap *kernel_heap(int s) { return s_heaps.heaps[s].load(std::memory_order_acquire); }

inline uint32_t round_up(uint32_t n, uint32_t granule) { return (n + granule - 1) & ~(granule - 1); }

inline t_sysmem_header *header_of(void *p) {
  return reinterpret_cast<t_sysmem_header *>(static_cast<char *>(p) - SYSMEM_HEADER_SIZE);
}

// Rounded size of an 8-byte heap block holding size bytes and the header.
inline uint32_t small_block_size(uint32_t size) {
  return round_up(size + SYSMEM_HEADER_SIZE, kHeap8Granule);
}

t_memoryheap *make_heap(uint32_t chunksize, uint32_t granule, uint32_t count, uint32_t link_offset,
                        int slot) {
  t_memoryheap *h = static_cast<t_memoryheap *>(calloc(1, sizeof(t_memoryheap)));
  if (!h) return nullptr;
  h->chunksize = chunksize;
  h->granule = granule;
  h->count = count;
  h->bigmask = 1u - granule * count;
  h->shift = (uint32_t)__builtin_ctz(granule);
  h->link_offset = link_offset;
  h->slot = slot;
  h->freelists = static_cast<void **>(calloc(count, sizeof(void *)));
  char *raw = h->freelists ? chunk_new(h, &h->cur) : nullptr;
  if (raw && !note_chunk(h, raw)) {
    chunk_free(h, raw);
    raw = nullptr;
  }
  if (!raw) {
    free(h->freelists);
    free(h);
    return nullptr;
  }
  h->base = raw;
  h->end = h->cur + chunksize;
  h->soft = h->end - kSoftMargin;
  return h;
}

// Raw totals of a heap (mutex held). The 8-byte heap's include the object
// pools', whose chunks are marked as its own.
void raw_totals_locked(t_memoryheap *h, uint64_t *allocated, uint64_t *freed) {
  uint64_t a = h->allocated, f = h->freed;
  if (h->slot == 0) {
    uint64_t pa = 0, pf = 0;
    qor_pool::totals(&pa, &pf);
    a += pa;
    f += pf;
  }
  if (h->slot >= 0 && s_heaps.heaps[h->slot].load(std::memory_order_relaxed) == h) {
    uint64_t epoch = s_heaps.epoch[h->slot].load(std::memory_order_relaxed);
    for (thread_cache *tc = s_caches; tc; tc = tc->next) {
      if (tc->epoch_seen[h->slot].load(std::memory_order_relaxed) != epoch) continue;
      a += tc->allocated[h->slot].load(std::memory_order_relaxed);
      f += tc->freed[h->slot].load(std::memory_order_relaxed);
    }
  }
  *allocated = a;
  *freed = f;
}

}  // namespace

// ---- Heaps ---------------------------------------------------------------------

t_memoryheap *memoryheap_new(uint32_t chunksize, uint32_t granule, uint32_t count,
                             uint32_t link_offset) {
  if (granule < 8 || (granule & (granule - 1)) || count < 2 || chunksize < 4 * kSoftMargin ||
      (uint64_t)granule * count > chunksize || link_offset + sizeof(void *) > granule)
    return nullptr;
  return make_heap(chunksize, granule, count, link_offset, -1);
}

void *memoryheap_getbytes(t_memoryheap *h, uint32_t n) {
  if (!h || n == 0) return nullptr;
  n = round_up(n, h->granule);
  if (n & h->bigmask) {
    t_ptr b = sysmem_newptr(n);
    if (b) {
      std::lock_guard<std::mutex> g(g_memheap_critical);
      h->allocated += n;
    }
    return b;
  }
  if (h->slot == 0) return heap_get<0>(h, n);
  if (h->slot == 1) return heap_get<1>(h, n);
  return get_locked(h, n);
}

void memoryheap_freebytes(t_memoryheap *h, void *block, uint32_t n) {
  if (!h || !block || n == 0) return;
  n = round_up(n, h->granule);
  if (n & h->bigmask) {
    {
      std::lock_guard<std::mutex> g(g_memheap_critical);
      h->freed += n;
    }
    sysmem_freeptr(block);
    return;
  }
  if (h->slot == 0) heap_put<0>(h, block, n);
  else if (h->slot == 1) heap_put<1>(h, block, n);
  else put_locked(h, block, n);
}

void memoryheap_poll(t_memoryheap *h) {
  if (!h) return;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    if (h->spare) return;
  }
  // The chunk is made outside the mutex; another thread may have made one meanwhile.
  char *start;
  char *raw = chunk_new(h, &start);
  if (!raw) return;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    if (!h->spare && note_chunk(h, raw)) {
      h->spare_base = raw;
      h->spare = start;
      raw = nullptr;
    }
  }
  chunk_free(h, raw);
}

void memoryheap_totals(t_memoryheap *h, uint64_t *allocated, uint64_t *freed) {
  uint64_t a = 0, f = 0;
  if (h) {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    raw_totals_locked(h, &a, &f);
    a -= h->allocated_mark;
    f -= h->freed_mark;
  }
  if (allocated) *allocated = a;
  if (freed) *freed = f;
}

void memoryheap_dispose(t_memoryheap *h) {
  if (!h) return;
  bool in_use;
  {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    uint64_t a, f;
    raw_totals_locked(h, &a, &f);
    in_use = a != f;
    if (h->slot >= 0 && s_heaps.heaps[h->slot].load(std::memory_order_relaxed) == h) {
      // Thread caches see the new epoch and drop what they hold of this heap.
      s_heaps.heaps[h->slot].store(nullptr, std::memory_order_release);
      s_heaps.epoch[h->slot].fetch_add(1, std::memory_order_relaxed);
      drop_chains_locked(h->slot);
      __atomic_store_n(&g_util_heap_init, 0, __ATOMIC_RELEASE);
    }
    // Chunks holding blocks still in use stay, so that those blocks remain valid.
    if (in_use) keep_chunks_locked(h);
  }
  free_chunks(h);
  free(h->freelists);
  free(h);
}

t_memoryheap *heap_qor_mem(void) { return kernel_heap(0); }

t_memoryheap *heap_qor_16mem(void) { return kernel_heap(1); }

char *heap_pool_chunk_new(void) {
  char *raw = static_cast<char *>(aligned_alloc(kHeap8Chunk, kHeap8Chunk));
  if (!raw) return nullptr;
  if (!chunkmap_mark(raw, true)) {
    free(raw);
    return nullptr;
  }
  heap_chunkmap::leaf *l = nullptr;
  uint32_t bit = 0;
  if (!heap_chunkmap::find_chunk(raw, &l, &bit)) return nullptr;  // cannot fail once marked
  l->pool_word[bit >> 6].fetch_or(uint64_t(1) << (bit & 63), std::memory_order_release);
  return raw;
}

void utils_init(void) {
  if (kernel_heap(0)) return;
  t_memoryheap *h8 = make_heap(kHeap8Chunk, kHeap8Granule, kHeap8Count, kHeap8Link, 0);
  t_memoryheap *h16 = make_heap(kHeap16Chunk, kHeap16Granule, kHeap16Count, 0, 1);
  if (h8 && h16) {
    std::lock_guard<std::mutex> g(g_memheap_critical);
    if (!s_heaps.heaps[0].load(std::memory_order_relaxed)) {
      s_heaps.heaps[1].store(h16, std::memory_order_release);
      s_heaps.heaps[0].store(h8, std::memory_order_release);
      __atomic_store_n(&g_util_heap_init, 1, __ATOMIC_RELEASE);
      return;
    }
  }
  // Out of memory, or another thread was first.
  for (t_memoryheap *h : {h8, h16}) {
    if (!h) continue;
    free_chunks(h);
    free(h->freelists);
    free(h);
  }
}

void utils_poll(void) {
  memoryheap_poll(kernel_heap(0));
  memoryheap_poll(kernel_heap(1));
}

void utils_report(void) {
  uint64_t a, f;
  memoryheap_totals(kernel_heap(0), &a, &f);
  post("s_util_heap_qor_mem: gb %ld, fb %ld", (long)a, (long)f);
  memoryheap_totals(kernel_heap(1), &a, &f);
  post("s_util_heap_qor_16mem: gb %ld, fb %ld", (long)a, (long)f);
}

void utils_resetcount(void) {
  std::lock_guard<std::mutex> g(g_memheap_critical);
  for (int s = 0; s < 2; s++) {
    t_memoryheap *h = s_heaps.heaps[s].load(std::memory_order_relaxed);
    if (h) raw_totals_locked(h, &h->allocated_mark, &h->freed_mark);
  }
}

t_qor_size freelist_total(void) {
  std::lock_guard<std::mutex> g(g_memheap_critical);
  uint64_t total = 0;
  for (int s = 0; s < 2; s++) {
    uint64_t epoch = s_heaps.epoch[s].load(std::memory_order_relaxed);
    t_memoryheap *h = s_heaps.heaps[s].load(std::memory_order_relaxed);
    if (!h) continue;
    for (uint32_t i = 0; i < h->count; i++) {
      uint64_t len = 0;
      for (void *b = h->freelists[i]; b; b = link_of(b, h->link_offset)) len++;
      total += len * ((uint64_t)i << h->shift);
    }
    for (uint32_t i = 0; i < kCacheClasses[s]; i++) {
      const chain_stack &st = s_chains[s][i];
      for (uint32_t k = 0; k < st.n; k++) total += (uint64_t)st.items[k].count * (i << h->shift);
    }
    for (thread_cache *tc = s_caches; tc; tc = tc->next) {
      if (tc->epoch_seen[s].load(std::memory_order_relaxed) != epoch) continue;
      const cache_class *cls = classes_of(tc, s);
      for (uint32_t i = 0; i < kCacheClasses[s]; i++)
        total += (uint64_t)cls[i].count.load(std::memory_order_relaxed) * (i << h->shift);
    }
  }
  return (t_qor_size)total;
}

void utils_free(void) {
  memoryheap_dispose(kernel_heap(1));
  memoryheap_dispose(kernel_heap(0));
}

// ---- Blocks with the pointer-block header --------------------------------------

char *getbytes(short size) {
  if (size < 0) {
    error("getbytes: trying to alloc negative number of bytes");
    return nullptr;
  }
  if (size == 0) return nullptr;
  if (size > SYSMEM_SMALL_MAX) return sysmem_newptr((t_qor_size)size);
  t_memoryheap *h = kernel_heap(0);
  uint32_t n = small_block_size((uint32_t)size);
  // Too big for the heap (or no heap yet): one system block with its own header.
  if (!h || n >= kHeap8Granule * kHeap8Count) return sysmem_large_new((t_qor_size)size);
  void *b = heap_get<0>(h, n);
  if (!b) return nullptr;
  t_sysmem_header *hd = static_cast<t_sysmem_header *>(b);
  hd->size = (uint32_t)size;
  hd->kind = SYSMEM_KIND_SMALL;
  hd->guard = SYSMEM_GUARD_GOOD;
  hd->zero = 0;
  return static_cast<char *>(b) + SYSMEM_HEADER_SIZE;
}

void sysmem_small_free(void *ptr) {
  t_sysmem_header *hd = header_of(ptr);
  if (hd->guard != SYSMEM_GUARD_GOOD || hd->kind != SYSMEM_KIND_SMALL || hd->size == 0 ||
      small_block_size(hd->size) >= kHeap8Granule * kHeap8Count) {
    cpost("freebytes: trying to free bad ptr %lx\n", (unsigned long)(uintptr_t)ptr);
    return;
  }
  hd->guard = 0;
  t_memoryheap *h = kernel_heap(0);
  if (h) heap_put<0>(h, hd, small_block_size(hd->size));  // without a heap (released) the block stays
}

// Blocks are told apart by where they lie: a heap chunk, or the system.
void freebytes(void *ptr) { sysmem_freeptr(ptr); }

void dofreebytes(void *ptr, short size) {
  if (!ptr || size == 0) return;
  sysmem_freeptr(ptr);
}

char *getbytes16(short size) {
  if (size < 0) {
    error("getbytes16: trying to alloc negative number of bytes");
    return nullptr;
  }
  if (size == 0) return nullptr;
  t_memoryheap *h = kernel_heap(1);
  // No heap yet: a system block of the rounded size, 16-aligned like the heap's.
  if (!h) return sysmem_newptr(round_up((uint32_t)size, kHeap16Granule));
  return static_cast<char *>(memoryheap_getbytes(h, (uint32_t)size));
}

void freebytes16(void *ptr, short size) {
  if (!ptr || size <= 0) return;
  t_memoryheap *h = kernel_heap(1);
  if (h) {
    memoryheap_freebytes(h, ptr, (uint32_t)size);
  } else if (s_heaps.epoch[1].load(std::memory_order_relaxed) == 0) {
    sysmem_freeptr(ptr);  // made before the heaps existed
  }
  // After the heaps were released the block stays where it is.
}
