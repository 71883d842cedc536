// Relocatable handles: a master pointer to a block that may move when it is
// resized, unless the handle is locked.
#include "core/runtime/sysmem.h"

#include <stdlib.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/runtime/sysmem_errors.h"

namespace {

// Implements handles as small records whose first field is the data pointer, so dereferencing a
// handle yields the current block. Changes of length go through set_size, which reallocates only
// beyond the capacity and refuses to do so while the lock bit is set; the terminating and
// appending calls resize first and then write through the handle again. A char pointer taken from
// an unlocked handle is therefore good only until the next growth.
constexpr unsigned char kLocked = 0x80;

// The master pointer comes first, so the handle is a pointer to it.
struct handle_record {
  char *data;
  t_qor_size size;
  // The length that fits without moving; shrinking leaves it as it was.
  t_qor_size capacity;
  unsigned char state;
};
// Dereferencing a t_handle reads this field through the cast in record_of, so it must stay at
// offset 0.
static_assert(offsetof(handle_record, data) == 0);

inline handle_record *record_of(t_handle h) { return reinterpret_cast<handle_record *>(h); }

t_handle make_handle(t_qor_size size) {
  handle_record *r = static_cast<handle_record *>(calloc(1, sizeof(handle_record)));
  if (!r) return nullptr;
  // malloc(0) may answer null, which would look like a failure; asking for one byte avoids that.
  r->data = static_cast<char *>(malloc(size ? size : 1));
  if (!r->data) {
    free(r);
    return nullptr;
  }
  r->size = size;
  r->capacity = size;
  return reinterpret_cast<t_handle>(r);
}

// Grows or shrinks; a locked block grows only within its allocation.
short set_size(t_handle h, t_qor_size newsize) {
  if (!h) return SYSMEM_ERR_NOHANDLE;
  handle_record *r = record_of(h);
  // A block of 100 cut to 40 can go back to 80 without moving, even when locked.
  if (newsize > r->capacity) {
    if (r->state & kLocked) return SYSMEM_ERR_LOCKED;
    // Held in d first, because on failure the old block is still valid and r->data must keep
    // pointing to it.
    char *d = static_cast<char *>(realloc(r->data, newsize));
    if (!d) return SYSMEM_ERR_FULL;
    r->data = d;
    r->capacity = newsize;
  }
  r->size = newsize;
  return SYSMEM_ERR_NONE;
}

}  // namespace

t_handle sysmem_newhandle(t_qor_size size) {
  t_handle h = make_handle(size);
  t_qor_size got = sysmem_handlesize(h);
  if (!h || got != size)
    cpost("sysmem_newhandle: allocsize %lld is not equal to requested size $d\n", (long long)got);
  return h;
}

t_handle sysmem_newhandleclear(t_qor_size size) {
  t_handle h = sysmem_newhandle(size);
  if (h) {
    t_qor_int was = sysmem_lockhandle(h, 1);
    memset(*h, 0, size);
    sysmem_lockhandle(h, was);
  }
  return h;
}

short sysmem_resizehandle(t_handle h, t_qor_size newsize) {
  short err = set_size(h, newsize);
  t_qor_size got = sysmem_handlesize(h);
  if (got != newsize)
    cpost("sysmem_resizehandle: allocsize %lld is not equal to requested size $d\n", (long long)got);
  return err;
}

void sysmem_freehandle(t_handle h) {
  if (!h) return;
  free(record_of(h)->data);
  free(record_of(h));
}

t_qor_size sysmem_handlesize(t_handle h) { return h ? record_of(h)->size : 0; }

// Returns the earlier state so that a caller can restore it, as sysmem_newhandleclear does; locks
// are one bit and do not nest.
t_qor_int sysmem_lockhandle(t_handle h, t_qor_int lock) {
  if (!h) return 0;
  handle_record *r = record_of(h);
  t_qor_int was = (r->state & kLocked) ? 1 : 0;
  if (lock) r->state |= kLocked;
  else r->state &= (unsigned char)~kLocked;
  return was;
}

void sysmem_hlock(t_handle h) { sysmem_lockhandle(h, 1); }
void sysmem_hunlock(t_handle h) { sysmem_lockhandle(h, 0); }

t_qor_err sysmem_nullterminatehandle(t_handle h) {
  if (!h) return -1;
  t_qor_size n = sysmem_handlesize(h);
  // An empty handle has no last byte to look at, so n == 0 is tested first.
  if (n == 0 || (*h)[n - 1] != 0) {
    if (sysmem_resizehandle(h, n + 1) == SYSMEM_ERR_NONE) (*h)[n] = 0;
  }
  return 0;
}

t_qor_err sysmem_appendtextptrtohand(const char *text, t_handle h) {
  if (!text || !h) return -1;
  t_qor_size n = sysmem_handlesize(h);
  if (n && (*h)[n - 1] == 0) n--;  // the text starts at the terminating zero
  t_qor_size len = strlen(text) + 1;
  // With "ab" and its zero in the handle, n drops from 3 to 2; adding "cd", whose len is 3, makes
  // 5 bytes: "abcd" and one zero.
  short err = sysmem_resizehandle(h, n + len);
  if (err == SYSMEM_ERR_NONE) memcpy(*h + n, text, len);
  return err;
}

// src must lie outside the handle's block, because growing may move that block and free the old
// one.
t_qor_err sysmem_ptrandhand(const void *src, t_handle h, t_qor_size count) {
  if (!src || !h || !count) return -1;
  t_qor_size n = sysmem_handlesize(h);
  short err = sysmem_resizehandle(h, n + count);
  if (err == SYSMEM_ERR_NONE) memcpy(*h + n, src, count);
  return err;
}

t_qor_err sysmem_ptrbeforehand(const void *src, t_handle h, t_qor_size count) {
  if (!src || !h || !count) return -1;
  t_qor_size n = sysmem_handlesize(h);
  short err = sysmem_resizehandle(h, n + count);
  if (err == SYSMEM_ERR_NONE) {
    // The old bytes move up before src is written in their place; the ranges overlap when n
    // exceeds count, hence memmove.
    memmove(*h + count, *h, n);
    memcpy(*h, src, count);
  }
  return err;
}

t_handle newhandle(t_qor_size size) { return sysmem_newhandle(size); }
short growhandle(t_handle h, t_qor_size size) { return sysmem_resizehandle(h, size) ? 1 : 0; }
void disposhandle(t_handle h) { sysmem_freehandle(h); }
