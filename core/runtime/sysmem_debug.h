// Diagnostic allocators for hunting overruns: guarded blocks whose header
// words sit on a page of their own that is made inaccessible, and debug
// system blocks with footers or page-aligned tails.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Marks the header words of a guarded block.
#define SYSMEM_PROTECT_MARKER 0x51475244u  // 'QGRD'

// A block whose data starts on a page boundary; the page before it, which
// holds the block's words, allows no access, so a write just before the
// data faults. Null for 0 or when memory runs out.
QOR_API t_ptr sysmem_newptr_protecttail(t_qor_size size);
QOR_API t_ptr sysmem_newptrclear_protecttail(t_qor_size size);
// These take guarded blocks and ordinary pointer blocks alike.
QOR_API t_qor_size sysmem_ptrsize_protecttail(void *ptr);
QOR_API t_ptr sysmem_resizeptr_protecttail(void *ptr, t_qor_size newsize);
QOR_API t_ptr sysmem_resizeptrclear_protecttail(void *ptr, t_qor_size newsize);
QOR_API void sysmem_freeptr_protecttail(void *ptr);

// Protection of the page holding the address: 0 no access, 1 read only,
// 2 read and write. 0, or -1 for another mode or when the system refuses.
QOR_API t_qor_err sysmem_protect(void *address, t_qor_int mode);
// The system page size (read once).
QOR_API t_qor_size sysmem_getpagesize(void);

// While on, debug system blocks are page-aligned with the data ending at the
// end of the allocation, and recorded in g_qor_mempagealign_hashtab.
QOR_API extern char g_qor_mempagealign;
QOR_API extern struct hashtab *g_qor_mempagealign_hashtab;
QOR_API void *k93_debug_malloc(t_qor_size size);
// Checks both footers of a footed block (one line on standard output for each
// bad one) and answers its size.
QOR_API t_qor_size k93_debug_malloc_footer_test(void *ptr);
QOR_API void k93_debug_free(void *ptr);
QOR_API t_qor_size k93_debug_malloc_size(void *ptr);

QOR_END_C
