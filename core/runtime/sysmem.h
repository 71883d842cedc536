// The kernel allocator: pointer blocks with a 16-byte header, relocatable
// handles, the small-block heaps behind them, and quit tasks.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef char *t_ptr;
typedef char **t_handle;
typedef size_t t_qor_size;
typedef intptr_t t_qor_intptr;

// Header before every pointer block, four 32-bit words.
#define SYSMEM_HEADER_SIZE 16
#define SYSMEM_KIND_SMALL 0x534D414Cu  // 'SMAL': block of the small-block heap
#define SYSMEM_KIND_LARGE 0x4C415247u  // 'LARG': block of the system allocator
#define SYSMEM_GUARD_GOOD 0x474F4F44u  // 'GOOD' while in use, 0 once freed
// Largest block the small-block heap serves with a header (32,767 - 16).
#define SYSMEM_SMALL_MAX 32751

typedef struct sysmem_header {
  uint32_t size;   // the size asked for
  uint32_t kind;   // SYSMEM_KIND_SMALL or SYSMEM_KIND_LARGE
  uint32_t guard;  // SYSMEM_GUARD_GOOD while in use
  uint32_t zero;   // 0
} t_sysmem_header;

// ---- Pointer blocks ------------------------------------------------------

// A block of size bytes (null for 0 or when memory runs out). Safe from any
// thread; a block may be freed on another thread than the one that made it.
QOR_API t_ptr sysmem_newptr(t_qor_size size);
QOR_API t_ptr sysmem_newptrclear(t_qor_size size);
// Null does nothing. A block whose guard is not intact (a second free, an
// overwritten header) is reported on standard output and left alone.
QOR_API void sysmem_freeptr(void *ptr);
// The size asked for; 0 for null.
QOR_API t_qor_size sysmem_ptrsize(void *ptr);
// A new block of size bytes holding the old contents up to the smaller size.
// A null pointer acts as a fresh allocation; size 0 frees the block and
// answers null. When the new block cannot be made, null is answered and the
// old block stays valid and unchanged.
QOR_API t_ptr sysmem_resizeptr(void *ptr, t_qor_size newsize);
// The same, with the bytes beyond the old size zeroed.
QOR_API t_ptr sysmem_resizeptrclear(void *ptr, t_qor_size newsize);
// Copies count bytes; the ranges may overlap.
QOR_API void sysmem_copyptr(const void *src, void *dst, t_qor_size count);

// ---- Handles -------------------------------------------------------------

QOR_API t_handle sysmem_newhandle(t_qor_size size);
QOR_API t_handle sysmem_newhandleclear(t_qor_size size);
// 0 for success, else a memory error (-108 out of memory, -109 null handle,
// -117 locked handle that would have to move).
QOR_API short sysmem_resizehandle(t_handle h, t_qor_size newsize);
QOR_API void sysmem_freehandle(t_handle h);
QOR_API t_qor_size sysmem_handlesize(t_handle h);
// Locks (nonzero) or unlocks; answers 1 when the handle was locked before.
QOR_API t_qor_int sysmem_lockhandle(t_handle h, t_qor_int lock);
QOR_API void sysmem_hlock(t_handle h);
QOR_API void sysmem_hunlock(t_handle h);
// Makes the handle end with a zero byte; -1 for null, else 0.
QOR_API t_qor_err sysmem_nullterminatehandle(t_handle h);
// Appends a terminated text; a terminating zero already there is overwritten.
QOR_API t_qor_err sysmem_appendtextptrtohand(const char *text, t_handle h);
// Append count bytes / put count bytes in front. -1 for null or count 0.
QOR_API t_qor_err sysmem_ptrandhand(const void *src, t_handle h, t_qor_size count);
QOR_API t_qor_err sysmem_ptrbeforehand(const void *src, t_handle h, t_qor_size count);

// Legacy names.
QOR_API t_handle newhandle(t_qor_size size);
QOR_API short growhandle(t_handle h, t_qor_size size);  // 1 when it failed
QOR_API void disposhandle(t_handle h);

// ---- Small-block heaps ---------------------------------------------------

typedef struct memoryheap t_memoryheap;

// Set once utils_init has made the heaps.
QOR_API extern char g_util_heap_init;
// Raised when a heap chunk runs low and no spare chunk could be made.
QOR_API extern char g_qor_memislow;

// Start-up step: makes the two heaps. Calling it again does nothing.
QOR_API void utils_init(void);
// Main-thread tick step: each heap without a spare chunk gets one.
QOR_API void utils_poll(void);
// Posts the allocated and freed totals of both heaps.
QOR_API void utils_report(void);
QOR_API void utils_resetcount(void);
// Bytes held in the free lists of both heaps.
QOR_API t_qor_size freelist_total(void);
// Releases the heaps.
QOR_API void utils_free(void);
QOR_API void memoryheap_dispose(t_memoryheap *heap);

// Size as a signed 16-bit number: negative is an error, 0 null, above 32,751
// a block of sysmem_newptr; otherwise a block of the 8-byte heap with the
// pointer-block header.
QOR_API char *getbytes(short size);
QOR_API void freebytes(void *ptr);
QOR_API void dofreebytes(void *ptr, short size);
// The 16-byte heap, without header: the caller gives the size back.
QOR_API char *getbytes16(short size);
QOR_API void freebytes16(void *ptr, short size);

// ---- Quit tasks ----------------------------------------------------------

// Functions called once, newest first, when the application quits.
QOR_API void quittask_install(method fn, void *arg);
// Removes the newest task with the function / with the function and argument.
QOR_API void quittask_remove(method fn);
QOR_API void quittask_remove2(method fn, void *arg);
// Runs and removes every task, newest first.
QOR_API void quittask_exec(void);

QOR_END_C
