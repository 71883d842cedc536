// Pools of small kernel objects: per-thread pages of one block size, each
// with its own free list (see object_pool_private.h).
//
// A page belongs to the pool that cut it, for good; a pool belongs to one
// thread at a time and passes, when its thread ends, to the next thread that
// starts one. Only the owning thread touches a page's own list, its fresh
// space and its count; another thread's free pushes the block on the page's
// foreign list. A page with no room left is retired: in no queue. The first
// block to come back to a retired page queues it again, in the owner's queue
// when the owner frees it, in the owner's returned list (which the owner
// drains when it next needs a page) when another thread does.
#include "core/objects/object_pool_private.h"

#include <stdlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "core/objects/heap.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

namespace qor_pool {

namespace {

constexpr uint32_t kChunkBytes = 1u << heap_chunkmap::kChunkShift;
constexpr uint32_t kPageShift = 14;
constexpr uint32_t kPageBytes = 1u << kPageShift;
constexpr uint32_t kPages = kChunkBytes / kPageBytes;
constexpr uint32_t kGranule = 16;
constexpr uint32_t kClasses = kMaxBlock / kGranule + 1;

struct thread_pool;

struct alignas(64) page {
  // The owner's.
  void *free;   // blocks given back to the owner
  char *bump;   // the next block never handed out since the page was last empty
  char *end;    // the end of the page's whole blocks
  char *start;
  page *next;   // in the owner's queue of pages with room
  uint32_t live;  // handed out and not yet back in free
  bool emptied;   // all its blocks came back since its memory was last given to the system
  // Set when the page is cut, then only read.
  uint32_t size;
  thread_pool *owner;
  // Any thread's.
  std::atomic<void *> foreign;    // blocks other threads gave back
  std::atomic<uint32_t> retired;  // 1: without room and in no queue
  page *returned_next;            // in the owner's returned list
};

// The page records of a chunk lie at its start; page 0's blocks after them.
struct chunk_header {
  page pages[kPages];
  chunk_header *next;  // every chunk made, kept for the life of the process
  thread_pool *owner;  // the pool that cuts its pages, set before it is listed
};
constexpr uint32_t kHeaderBytes = (sizeof(chunk_header) + 63) & ~63u;
static_assert(kHeaderBytes < kPageBytes / 2, "page 0 keeps most of its room");

struct thread_pool {
  page *current[kClasses];
  page *queue[kClasses];  // pages with room, the latest queued first
  std::atomic<page *> returned{nullptr};
  char *chunk = nullptr;   // the newest chunk, whose pages from next_cut on are uncut
  uint32_t next_cut = kPages;
  // Written by the owning thread only.
  std::atomic<uint64_t> allocated{0};
  std::atomic<uint64_t> freed{0};
  thread_pool *next_all = nullptr;   // every pool made
  thread_pool *next_idle = nullptr;  // pools whose thread ended
};

std::mutex s_pools_lock;
thread_pool *s_all = nullptr;
chunk_header *s_chunks = nullptr;
thread_pool *s_idle = nullptr;
// Bytes given back by threads without a pool.
std::atomic<uint64_t> s_freed_elsewhere{0};

thread_pool *const kPoolGone = reinterpret_cast<thread_pool *>(uintptr_t(1));
__attribute__((tls_model("initial-exec"))) thread_local thread_pool *t_pool = nullptr;

struct pool_release {
  ~pool_release() {
    thread_pool *tp = t_pool;
    t_pool = kPoolGone;
    if (reinterpret_cast<uintptr_t>(tp) <= 1) return;
    std::lock_guard<std::mutex> hold(s_pools_lock);
    tp->next_idle = s_idle;
    s_idle = tp;
  }
};

inline void add_owned(std::atomic<uint64_t> &a, uint64_t v) {
  a.store(a.load(std::memory_order_relaxed) + v, std::memory_order_relaxed);
}

inline void *&link_of(void *block) { return *static_cast<void **>(block); }

// A block's second word while it is back in its page, so that a block given
// back twice is told apart and reported as the heap reports it. Only a hint:
// a caller's data may hold the same value (see given_back). An object's
// validity word lies there too; the tag is never its live value.
constexpr uintptr_t kFreedTag = 0xF4EEDB10C4F4EED5ull;
inline uintptr_t &tag_of(void *block) { return static_cast<uintptr_t *>(block)[1]; }
static_assert(kGranule >= 2 * sizeof(uintptr_t), "every block has room for its link and its tag");

__attribute__((noinline)) thread_pool *pool_slow() {
  if (t_pool == kPoolGone) return nullptr;
  static thread_local pool_release release;
  (void)release;
  thread_pool *tp;
  {
    std::lock_guard<std::mutex> hold(s_pools_lock);
    if ((tp = s_idle)) {
      s_idle = tp->next_idle;
      tp->next_idle = nullptr;
    } else {
      tp = new (std::nothrow) thread_pool();
      if (!tp) return nullptr;
      tp->next_all = s_all;
      s_all = tp;
    }
  }
  t_pool = tp;
  return tp;
}

inline thread_pool *my_pool() {
  thread_pool *tp = t_pool;
  if (__builtin_expect(reinterpret_cast<uintptr_t>(tp) > 1, 1)) return tp;
  return pool_slow();
}

inline page *page_of(void *p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  auto *h = reinterpret_cast<chunk_header *>(a & ~uintptr_t(kChunkBytes - 1));
  return &h->pages[(a & (kChunkBytes - 1)) >> kPageShift];
}

inline void reset(page *pg) {
  pg->free = nullptr;
  pg->bump = pg->start;
  pg->emptied = true;
}

// The page that blocks came back to last is used first: its memory is the
// likeliest to be in the cache still.
void enqueue(thread_pool *tp, page *pg) {
  const uint32_t c = pg->size / kGranule;
  pg->next = tp->queue[c];
  tp->queue[c] = pg;
}

page *dequeue(thread_pool *tp, uint32_t c) {
  page *pg = tp->queue[c];
  if (!pg) return nullptr;
  tp->queue[c] = pg->next;
  pg->next = nullptr;
  return pg;
}

// Takes the blocks other threads gave back onto the page's own list.
void collect(page *pg) {
  void *list = pg->foreign.exchange(nullptr, std::memory_order_acquire);
  if (!list) return;
  uint32_t n = 1;
  void *last = list;
  while (link_of(last)) {
    last = link_of(last);
    n++;
  }
  link_of(last) = pg->free;
  pg->free = list;
  pg->live -= n;
  if (pg->live == 0) reset(pg);
}

// Whether p, whose tag says it is back in its page, is: on the page's list
// (the blocks other threads gave back taken onto it first), or in the space
// not handed out since the page was last emptied. The owner's only.
bool given_back(page *pg, void *p) {
  collect(pg);
  const char *b = static_cast<const char *>(p);
  if (b >= pg->bump && b < pg->end) return true;
  for (void *f = pg->free; f; f = link_of(f))
    if (f == p) return true;
  return false;
}

inline bool has_room(const page *pg) { return pg->free || pg->bump != pg->end; }

// Retires a page without room: true when it is retired (or another thread's
// free has queued it meanwhile), false when blocks came back and the page
// stays the owner's to use.
bool retire(page *pg) {
  pg->retired.store(1, std::memory_order_seq_cst);
  if (!pg->foreign.load(std::memory_order_seq_cst)) return true;
  uint32_t one = 1;
  if (!pg->retired.compare_exchange_strong(one, 0, std::memory_order_seq_cst)) return true;
  collect(pg);
  return false;
}

inline void *take(thread_pool *tp, page *pg) {
  void *b = pg->free;
  if (b) {
    pg->free = link_of(b);
  } else {
    b = pg->bump;
    pg->bump += pg->size;
  }
  tag_of(b) = 0;
  pg->live++;
  add_owned(tp->allocated, pg->size);
  return b;
}

// A new page of blocks of size bytes, cut from the pool's newest chunk.
page *cut_page(thread_pool *tp, uint32_t size) {
  if (tp->next_cut == kPages) {
    char *raw = heap_pool_chunk_new();
    if (!raw) return nullptr;
    auto *h = new (raw) chunk_header();
    h->owner = tp;
    {
      std::lock_guard<std::mutex> hold(s_pools_lock);
      h->next = s_chunks;
      s_chunks = h;
    }
    tp->chunk = raw;
    tp->next_cut = 0;
  }
  const uint32_t i = tp->next_cut++;
  page *pg = &reinterpret_cast<chunk_header *>(tp->chunk)->pages[i];
  char *first = tp->chunk + (i == 0 ? kHeaderBytes : (size_t)i * kPageBytes);
  char *limit = tp->chunk + (size_t)(i + 1) * kPageBytes;
  pg->start = first;
  pg->end = first + (size_t)((limit - first) / size) * size;
  pg->size = size;
  pg->owner = tp;
  pg->live = 0;
  reset(pg);
  pg->emptied = false;
  return pg;
}

__attribute__((noinline)) void *alloc_slow(thread_pool *tp, uint32_t c) {
  if (page *pg = tp->current[c]) {
    collect(pg);
    if (has_room(pg) || !retire(pg)) return take(tp, pg);
    tp->current[c] = nullptr;
  }
  for (page *list = tp->returned.exchange(nullptr, std::memory_order_acquire); list;) {
    page *next = list->returned_next;
    enqueue(tp, list);
    list = next;
  }
  while (page *pg = dequeue(tp, c)) {
    collect(pg);
    if (has_room(pg) || !retire(pg)) {
      tp->current[c] = pg;
      return take(tp, pg);
    }
  }
  page *pg = cut_page(tp, c * kGranule);
  if (!pg) return nullptr;
  tp->current[c] = pg;
  return take(tp, pg);
}

void foreign_free(page *pg, void *p) {
  void *head = pg->foreign.load(std::memory_order_relaxed);
  do {
    link_of(p) = head;
  } while (!pg->foreign.compare_exchange_weak(head, p, std::memory_order_seq_cst, std::memory_order_relaxed));
  if (!pg->retired.load(std::memory_order_seq_cst)) return;
  uint32_t one = 1;
  if (!pg->retired.compare_exchange_strong(one, 0, std::memory_order_acq_rel)) return;
  thread_pool *owner = pg->owner;
  page *top = owner->returned.load(std::memory_order_relaxed);
  do {
    pg->returned_next = top;
  } while (!owner->returned.compare_exchange_weak(top, pg, std::memory_order_release, std::memory_order_relaxed));
}

}  // namespace

void *alloc(uint32_t n) {
  thread_pool *tp = my_pool();
  if (!tp || n == 0 || n > kMaxBlock) return nullptr;
  const uint32_t c = (n + kGranule - 1) / kGranule;
  page *pg = tp->current[c];
  if (__builtin_expect(pg && has_room(pg), 1)) return take(tp, pg);
  return alloc_slow(tp, c);
}

char *new_block(uint64_t n) {
  if (n <= kMaxBlock)
    if (void *b = alloc(static_cast<uint32_t>(n))) return static_cast<char *>(b);
  return sysmem_newptr(static_cast<t_qor_size>(n));
}

void free(void *p) {
  if (!p) return;
  page *pg = page_of(p);
  const uint32_t size = pg->size;
  thread_pool *tp = t_pool;
  // Another thread cannot look through the page's lists: a block it gives
  // back twice goes unreported. A page with no block out, or the part of a
  // page not handed out since it was last empty, takes none back (its memory
  // may have gone to the system, tags and all).
  const char *b = static_cast<const char *>(p);
  if (__builtin_expect(pg->owner == tp && (pg->live == 0 || (b >= pg->bump && b < pg->end) ||
                                           (tag_of(p) == kFreedTag && given_back(pg, p))),
                       0)) {
    cpost("freebytes: trying to free bad ptr %lx\n", (unsigned long)(uintptr_t)p);
    return;
  }
  tag_of(p) = kFreedTag;
  if (pg->owner != tp) {
    if (reinterpret_cast<uintptr_t>(tp) > 1) add_owned(tp->freed, size);
    else s_freed_elsewhere.fetch_add(size, std::memory_order_relaxed);
    foreign_free(pg, p);
    return;
  }
  add_owned(tp->freed, size);
  link_of(p) = pg->free;
  pg->free = p;
  if (--pg->live == 0) reset(pg);
  if (__builtin_expect(pg->retired.load(std::memory_order_relaxed) != 0, 0)) {
    uint32_t one = 1;
    if (pg->retired.compare_exchange_strong(one, 0, std::memory_order_acq_rel)) enqueue(tp, pg);
  }
}

uint32_t block_size(void *p) { return page_of(p)->size; }

void release_free_memory() {
  thread_pool *tp = t_pool;
  if (reinterpret_cast<uintptr_t>(tp) <= 1) return;
  const uintptr_t os_page = (uintptr_t)sysconf(_SC_PAGESIZE);
  chunk_header *chunks;
  {
    std::lock_guard<std::mutex> hold(s_pools_lock);
    chunks = s_chunks;
  }
  // Runs of neighbouring empty pages go back in one call, with the whole
  // pages of their marks (all clear, as no object lies there).
  uintptr_t base = 0, run_start = 0, run_end = 0;
  std::atomic<uint8_t> *marks = nullptr;
  auto flush = [&] {
    if (run_end > run_start) {
      madvise(reinterpret_cast<void *>(run_start), run_end - run_start, MADV_DONTNEED);
      const uintptr_t first = ((run_start - base) / 8 + os_page - 1) & ~(os_page - 1);
      const uintptr_t last = ((run_end - base) / 8) & ~(os_page - 1);
      if (marks && last > first) madvise(reinterpret_cast<char *>(marks) + first, last - first, MADV_DONTNEED);
    }
    run_start = run_end = 0;
  };
  for (chunk_header *h = chunks; h; h = h->next) {
    // Other pools' pages are their threads' to read.
    if (h->owner != tp) continue;
    base = reinterpret_cast<uintptr_t>(h);
    marks = heap_chunkmap::marks_of(h);
    for (uint32_t i = 0; i < kPages; i++) {
      page *pg = &h->pages[i];
      // Only the owner's own count is read: blocks other threads gave back
      // keep their page until the owner takes them. Pages not cut yet have
      // never been emptied.
      if (pg->live || !pg->emptied) continue;
      pg->emptied = false;
      const uintptr_t lo = (reinterpret_cast<uintptr_t>(pg->start) + os_page - 1) & ~(os_page - 1);
      const uintptr_t hi = base + (uintptr_t)(i + 1) * kPageBytes;
      if (lo != run_end) flush();
      if (!run_end) run_start = lo;
      run_end = hi;
    }
    flush();
  }
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void totals(uint64_t *allocated, uint64_t *freed) {
  uint64_t a = 0, f = s_freed_elsewhere.load(std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(s_pools_lock);
    for (thread_pool *tp = s_all; tp; tp = tp->next_all) {
      a += tp->allocated.load(std::memory_order_relaxed);
      f += tp->freed.load(std::memory_order_relaxed);
    }
  }
  *allocated = a;
  *freed = f;
}

}  // namespace qor_pool
