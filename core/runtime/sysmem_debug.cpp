// Guarded blocks over mprotect, and the debug system blocks.
#include "core/runtime/sysmem_debug.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "core/runtime/console.h"
#include "core/objects/hashtab.h"

// Holds two separate debugging allocators. The protecttail calls put the data behind a page whose
// last 32 bytes describe the block; that page is inaccessible and is opened just to read or retire
// those words, and pointers without them pass on to the ordinary sysmem calls. The k93_debug calls
// either write two footers after the data or, with g_qor_mempagealign set, end the data at the end
// of whole pages and keep a record in a hash table under s_pagealign_lock. A block must go back
// through the family that made it.
char g_qor_mempagealign = 0;
t_hashtab *g_qor_mempagealign_hashtab = nullptr;

namespace {

// The words before a guarded block's data, widened to 64 bits; the marker
// lies right before the data.
struct guard_words {
  uint64_t size;
  // What posix_memalign returned, one page before the data; free needs this address.
  char *block;
  // A self-check: together with marker it keeps chance bytes before an ordinary block from passing
  // as guard words.
  char *data_minus_one;
  uint32_t spare;
  uint32_t marker;
};
// The fields add up to 8 + 8 + 8 + 4 + 4; padding at the end would move marker away from the data.
static_assert(sizeof(guard_words) == 32);

// Works because page sizes are powers of two: 4096 gives a mask that clears the low 12 bits.
uintptr_t page_mask() { return ~(uintptr_t)(sysmem_getpagesize() - 1); }

char *page_of(const void *p) { return (char *)((uintptr_t)p & page_mask()); }

guard_words *words_of(void *data) { return (guard_words *)((char *)data - sizeof(guard_words)); }

// Opens the page before a page-aligned pointer; true when it holds the words
// of a guarded block (the page then stays open until close_words). The page
// before an ordinary page-aligned heap block is open already.
bool open_words(void *ptr) {
  // Guarded data starts on a page boundary, so another address is turned away before the memory in
  // front of it is touched.
  if (!ptr || ((uintptr_t)ptr & ~page_mask())) return false;
  char *page = (char *)ptr - sysmem_getpagesize();
  if (mprotect(page, sysmem_getpagesize(), PROT_READ | PROT_WRITE)) return false;
  guard_words *w = words_of(ptr);
  return w->marker == SYSMEM_PROTECT_MARKER && w->data_minus_one == (char *)ptr - 1;
}

void close_words(void *ptr) { mprotect((char *)ptr - sysmem_getpagesize(), sysmem_getpagesize(), PROT_NONE); }

t_ptr resize_guarded(void *ptr, t_qor_size newsize, bool clear) {
  if (!ptr) return clear ? sysmem_newptrclear_protecttail(newsize) : sysmem_newptr_protecttail(newsize);
  if (!open_words(ptr)) return clear ? sysmem_resizeptrclear(ptr, newsize) : sysmem_resizeptr(ptr, newsize);
  // The size is copied out before the page is closed, as reading the words after that would fault.
  const t_qor_size old = (t_qor_size)words_of(ptr)->size;
  close_words(ptr);
  t_ptr made = sysmem_newptr_protecttail(newsize);
  if (!made) return nullptr;
  memcpy(made, ptr, old < newsize ? old : newsize);
  if (clear && newsize > old) memset(made + old, 0, newsize - old);
  sysmem_freeptr_protecttail(ptr);
  return made;
}

// Debug system blocks: two footers {'GOOD', size}.
constexpr uint32_t kFooterGood = 0x474F4F44u;
constexpr size_t kFooter = 8;
constexpr size_t kFooted = 32;

// While set, k93_debug_malloc on this thread takes the footer path, which needs no lock; otherwise
// a call from inside the table would take s_pagealign_lock twice.
thread_local bool t_recording = false;
std::mutex s_pagealign_lock;

// Uses memcpy because data of an odd size puts the footer at an unaligned address.
void write_footer(char *at, t_qor_size size) {
  const uint32_t w[2] = {kFooterGood, (uint32_t)size};
  memcpy(at, w, sizeof w);
}

// *size is filled in even when the marker is wrong, so the result must be tested first.
bool footer_good(const char *at, uint32_t *size) {
  uint32_t w[2];
  memcpy(w, at, sizeof w);
  if (size) *size = w[1];
  return w[0] == kFooterGood;
}

// What the table records of a page-aligned block, under its data pointer.
struct pagealigned {
  char *block;
  t_qor_size size;
};

// The record of a page-aligned pointer, or null.
pagealigned *pagealigned_of(void *ptr) {
  std::lock_guard<std::mutex> hold(s_pagealign_lock);
  t_object *found = nullptr;
  if (!g_qor_mempagealign_hashtab) return nullptr;
  if (hashtab_lookup(g_qor_mempagealign_hashtab, (t_symbol *)ptr, &found) != QOR_ERR_NONE) return nullptr;
  return (pagealigned *)found;
}

}  // namespace

t_qor_size sysmem_getpagesize(void) {
  static const t_qor_size size = (t_qor_size)sysconf(_SC_PAGESIZE);
  return size;
}

t_qor_err sysmem_protect(void *address, t_qor_int mode) {
  int prot;
  switch (mode) {
    case 0: prot = PROT_NONE; break;
    case 1: prot = PROT_READ; break;
    case 2: prot = PROT_READ | PROT_WRITE; break;
    default: return QOR_ERR_GENERIC;
  }
  // mprotect wants a page-aligned address, and everything else on that page changes with it.
  return mprotect(page_of(address), sysmem_getpagesize(), prot) ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

t_ptr sysmem_newptr_protecttail(t_qor_size size) {
  if (size == 0) return nullptr;
  const t_qor_size page = sysmem_getpagesize();
  void *block = nullptr;
  // One extra page goes in front for the words, the other is slack behind the data. With 4096-byte
  // pages, 100 bytes ask for 8292; the data starts at offset 4096 and the words at 4064.
  if (size > SIZE_MAX - 2 * page || posix_memalign(&block, page, size + 2 * page)) return nullptr;
  char *data = (char *)block + page;
  guard_words *w = words_of(data);
  w->size = size;
  w->block = (char *)block;
  w->data_minus_one = data - 1;
  w->spare = 0;
  w->marker = SYSMEM_PROTECT_MARKER;
  close_words(data);
  return data;
}

t_ptr sysmem_newptrclear_protecttail(t_qor_size size) {
  t_ptr p = sysmem_newptr_protecttail(size);
  if (p) memset(p, 0, size);
  return p;
}

t_qor_size sysmem_ptrsize_protecttail(void *ptr) {
  if (!open_words(ptr)) return sysmem_ptrsize(ptr);
  const t_qor_size size = (t_qor_size)words_of(ptr)->size;
  close_words(ptr);
  return size;
}

t_ptr sysmem_resizeptr_protecttail(void *ptr, t_qor_size newsize) { return resize_guarded(ptr, newsize, false); }
t_ptr sysmem_resizeptrclear_protecttail(void *ptr, t_qor_size newsize) { return resize_guarded(ptr, newsize, true); }

void sysmem_freeptr_protecttail(void *ptr) {
  if (!open_words(ptr)) {
    sysmem_freeptr(ptr);
    return;
  }
  guard_words *w = words_of(ptr);
  char *block = w->block;
  // Cleared so that stale words in reused memory are not taken for a live block.
  w->marker = 0;
  free(block);  // its first page stays open for the system's use
}

void *k93_debug_malloc(t_qor_size size) {
  if (size == 0) return nullptr;
  if (g_qor_mempagealign && !t_recording) {
    const t_qor_size page = sysmem_getpagesize();
    if (size > SIZE_MAX - page) return nullptr;
    // Rounds up to whole pages: 5000 bytes with 4096-byte pages give 8192, so the data starts at
    // offset 3192 and its last byte is the last of the allocation. An odd size therefore gives an
    // odd address.
    const t_qor_size whole = (size + page - 1) / page * page;
    auto *record = (pagealigned *)malloc(sizeof(pagealigned));
    char *block = (char *)valloc(whole);
    if (!block || !record) {
      free(block);
      free(record);
      return nullptr;
    }
    *record = {block, size};
    char *data = block + (whole - size);
    t_recording = true;  // the table's own allocations are plain blocks
    bool stored = false;
    {
      std::lock_guard<std::mutex> hold(s_pagealign_lock);
      if (!g_qor_mempagealign_hashtab && (g_qor_mempagealign_hashtab = hashtab_new(0)))
        hashtab_flags(g_qor_mempagealign_hashtab, QOR_HOLD_DATA);
      stored = g_qor_mempagealign_hashtab &&
               hashtab_store(g_qor_mempagealign_hashtab, (t_symbol *)data, (t_object *)record) == QOR_ERR_NONE;
    }
    t_recording = false;
    // Without its record the block could not be released later, because data need not be the
    // address valloc gave.
    if (!stored) {
      free(block);
      free(record);
      return nullptr;
    }
    return data;
  }
  if (size > SIZE_MAX - kFooted || size > 0xFFFFFFFFu) return nullptr;
  char *p = (char *)malloc(size + kFooted);
  if (!p) return nullptr;
  write_footer(p + size, size);
  // The 32 extra bytes keep the footers apart: the near one takes the first 8 after the data, and
  // this one starts at least 24 past the data's end.
  write_footer(p + malloc_usable_size(p) - kFooter, size);
  return p;
}

// Reads the size from the footer at the end of the usable space, then uses it to find the one
// right behind the data, where a short overrun lands first. When only the near one is damaged the
// size is still answered.
t_qor_size k93_debug_malloc_footer_test(void *ptr) {
  if (!ptr) return 0;
  char *p = (char *)ptr;
  uint32_t size = 0;
  if (!footer_good(p + malloc_usable_size(p) - kFooter, &size)) {
    cpost("sysmem_ptrsize: seems like pointer %lx has corrupted footer\n", (unsigned long)(uintptr_t)ptr);
    return 0;  // without the end footer the size is unknown
  }
  uint32_t near = 0;
  if (!footer_good(p + size, &near) || near != size)
    cpost("sysmem_ptrsize: seems like pointer %lx has corrupted footer\n", (unsigned long)(uintptr_t)ptr);
  return size;
}

void k93_debug_free(void *ptr) {
  if (!ptr) return;
  // Looked up whatever g_qor_mempagealign says now, so a block made before the flag changed is
  // still freed the right way.
  if (pagealigned *record = pagealigned_of(ptr)) {
    {
      std::lock_guard<std::mutex> hold(s_pagealign_lock);
      // The entry goes before the block is freed; afterwards another thread could be given the
      // same address and store its own record under it.
      hashtab_chuckkey(g_qor_mempagealign_hashtab, (t_symbol *)ptr);
    }
    free(record->block);
    free(record);
    return;
  }
  free(ptr);
}

t_qor_size k93_debug_malloc_size(void *ptr) {
  if (!ptr) return 0;
  if (pagealigned *record = pagealigned_of(ptr)) return record->size;
  return k93_debug_malloc_footer_test(ptr);
}
