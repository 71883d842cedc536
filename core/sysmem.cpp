// Pointer blocks: header, system blocks and the hand-over to the small-block heap.
#include "core/sysmem.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Hands out two kinds of memory. Pointer blocks carry a header just before the returned address,
// holding the size and a guard that sysmem_freeptr checks; handles point to a separate record
// whose data can move while the handle stays the same. The byte functions and the older handle
// names are thin layers over these two, so a block must go back through its own family.
void stdout_line(const char *fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the length the full text needs, so a 3000 character line is cut to the 2047
  // that fit.
  size_t len = (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1;
  ssize_t w = write(1, buf, len);
  (void)w;
}

// Holds only for addresses from sysmem_newptr; a handle has no such header.
t_sysmem_header *header_of(void *p) { return (t_sysmem_header *)((char *)p - SYSMEM_HEADER_SIZE); }

}  // namespace

char g_util_heap_init = 0;
char g_qor_memislow = 0;

t_ptr sysmem_newptr(t_ptr_size size) {
  if (size == 0) return nullptr;
  // Larger requests share the failure path of malloc, so the size always fits the header's 32-bit
  // field.
  void *raw = size <= 0x7fffffffu ? malloc(size + SYSMEM_HEADER_SIZE) : nullptr;
  if (!raw) {
    stdout_line("sysmem_newptr: unable to allocate block of size %lld!\n", (long long)size);
    return nullptr;
  }
  t_sysmem_header *h = (t_sysmem_header *)raw;
  h->size = (uint32_t)size;
  h->kind = SYSMEM_KIND_LARGE;
  h->guard = SYSMEM_GUARD_GOOD;
  h->zero = 0;
  return (t_ptr)raw + SYSMEM_HEADER_SIZE;
}

t_ptr sysmem_newptrclear(t_ptr_size size) {
  t_ptr p = sysmem_newptr(size);
  if (p) memset(p, 0, size);
  return p;
}

void sysmem_freeptr(void *ptr) {
  if (!ptr) return;
  t_sysmem_header *h = header_of(ptr);
  if (h->guard != SYSMEM_GUARD_GOOD) {
    stdout_line("sysmem_freeptr: trying to free bad ptr %x\n", (unsigned)(uintptr_t)ptr);
    return;
  }
  h->guard = 0;
  free(h);
}

t_ptr_size sysmem_ptrsize(void *ptr) { return ptr ? header_of(ptr)->size : 0; }

// Always moves to a new block. When newsize is 0 or allocation fails it returns null and the old
// block stays valid, still owned by the caller.
static t_ptr resize(void *ptr, t_ptr_size newsize, bool clear) {
  if (!ptr) return clear ? sysmem_newptrclear(newsize) : sysmem_newptr(newsize);
  t_ptr_size old = sysmem_ptrsize(ptr);
  t_ptr p = sysmem_newptr(newsize);
  if (!p) return nullptr;
  memcpy(p, ptr, old < newsize ? old : newsize);
  // Growing from 8 to 12 bytes copies 8 and clears the last 4.
  if (clear && newsize > old) memset(p + old, 0, newsize - old);
  sysmem_freeptr(ptr);
  return p;
}

t_ptr sysmem_resizeptr(void *ptr, t_ptr_size newsize) { return resize(ptr, newsize, false); }
t_ptr sysmem_resizeptrclear(void *ptr, t_ptr_size newsize) { return resize(ptr, newsize, true); }
// Source comes first, unlike memmove; the two ranges may overlap.
void sysmem_copyptr(const void *src, void *dst, t_ptr_size count) { memmove(dst, src, count); }

// Heaps: interim, every block comes from the system allocator.
void utils_init(void) { g_util_heap_init = 1; }
void utils_poll(void) {}
void utils_report(void) {}
void utils_resetcount(void) {}
t_ptr_size freelist_total(void) { return 0; }
void utils_free(void) {}
void memoryheap_dispose(t_memoryheap *) {}
char *getbytes(short size) { return size > 0 ? sysmem_newptr((t_ptr_size)size) : nullptr; }
void freebytes(void *ptr) { sysmem_freeptr(ptr); }
// The size only gates the call: getbytes gives null for 0, and the real size is in the header.
void dofreebytes(void *ptr, short size) { if (size) sysmem_freeptr(ptr); }
char *getbytes16(short size) { return getbytes(size); }
void freebytes16(void *ptr, short size) { dofreebytes(ptr, size); }

// Handles: interim.
namespace {
// data must stay the first field, because callers reach the bytes through *h.
struct handle_rec { char *data; t_ptr_size size; unsigned char state; };
handle_rec *rec_of(t_handle h) { return (handle_rec *)h; }
}  // namespace

t_handle sysmem_newhandle(t_ptr_size size) {
  handle_rec *r = (handle_rec *)calloc(1, sizeof(handle_rec));
  if (!r) return nullptr;
  // At least one byte is allocated, so an empty handle still has a data pointer.
  r->data = (char *)malloc(size ? size : 1);
  if (!r->data) { free(r); return nullptr; }
  r->size = size;
  return (t_handle)r;
}
t_handle sysmem_newhandleclear(t_ptr_size size) {
  t_handle h = sysmem_newhandle(size);
  if (h && size) memset(*h, 0, size);
  return h;
}
short sysmem_resizehandle(t_handle h, t_ptr_size newsize) {
  if (!h) return -109;
  handle_rec *r = rec_of(h);
  // The data may move here, so callers must read *h again afterwards. On failure the old data and
  // size remain.
  char *d = (char *)realloc(r->data, newsize ? newsize : 1);
  if (!d) return -108;
  r->data = d;
  r->size = newsize;
  return 0;
}
void sysmem_freehandle(t_handle h) { if (h) { free(rec_of(h)->data); free(rec_of(h)); } }
t_ptr_size sysmem_handlesize(t_handle h) { return h ? rec_of(h)->size : 0; }
// Bit 0x80 of state is the lock; the previous setting is returned so a caller can restore it.
t_atom_long sysmem_lockhandle(t_handle h, t_atom_long lock) {
  if (!h) return 0;
  t_atom_long was = (rec_of(h)->state & 0x80) ? 1 : 0;
  rec_of(h)->state = lock ? (rec_of(h)->state | 0x80) : (rec_of(h)->state & ~0x80);
  return was;
}
void sysmem_hlock(t_handle h) { sysmem_lockhandle(h, 1); }
void sysmem_hunlock(t_handle h) { sysmem_lockhandle(h, 0); }
t_max_err sysmem_nullterminatehandle(t_handle h) {
  if (!h) return -1;
  t_ptr_size n = sysmem_handlesize(h);
  if (n == 0 || (*h)[n - 1] != 0) {
    if (sysmem_resizehandle(h, n + 1)) return -1;
    (*h)[n] = 0;
  }
  return 0;
}
t_max_err sysmem_appendtextptrtohand(const char *text, t_handle h) {
  if (!text || !h) return -1;
  t_ptr_size n = sysmem_handlesize(h);
  // Drops the old terminator: "ab" with its zero is 3 bytes, so n becomes 2 and appending "cd"
  // gives 5 bytes.
  if (n && (*h)[n - 1] == 0) n--;
  t_ptr_size len = strlen(text) + 1;
  short err = sysmem_resizehandle(h, n + len);
  if (!err) memcpy(*h + n, text, len);
  return err;
}
t_max_err sysmem_ptrandhand(const void *src, t_handle h, t_ptr_size count) {
  if (!src || !h || !count) return -1;
  t_ptr_size n = sysmem_handlesize(h);
  short err = sysmem_resizehandle(h, n + count);
  if (!err) memcpy(*h + n, src, count);
  return err;
}
t_max_err sysmem_ptrbeforehand(const void *src, t_handle h, t_ptr_size count) {
  if (!src || !h || !count) return -1;
  t_ptr_size n = sysmem_handlesize(h);
  short err = sysmem_resizehandle(h, n + count);
  // The old bytes move up first, and the ranges may overlap, hence memmove; only then is the front
  // free for src.
  if (!err) { memmove(*h + count, *h, n); memcpy(*h, src, count); }
  return err;
}
t_handle newhandle(t_ptr_size size) { return sysmem_newhandle(size); }
// Reports failure as 1, whatever error code the resize gave.
short growhandle(t_handle h, t_ptr_size size) { return sysmem_resizehandle(h, size) ? 1 : 0; }
void disposhandle(t_handle h) { sysmem_freehandle(h); }
