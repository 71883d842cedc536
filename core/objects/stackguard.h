// The stack guard of the sends: each thread's send record (depth, stack
// limit, overflow state), the process-wide count of pending overflows, and
// the disabling of one top-level patcher's outlets after an overflow until
// its error message is dismissed.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct outlet;

// One thread's send record.
typedef struct outlet_threadrecord {
  int32_t depth;             // sends in progress on this thread
  uintptr_t limit;           // a send delivers only while its frame lies above this
  t_object *overflow_owner;  // owner of the outlet at which this thread last
                             // overflowed
  int32_t overflow;          // set from an overflow until the thread unwinds to depth 0
} t_outlet_threadrecord;

// The limit before the thread's first send: every address lies below it, so
// the first send computes the real one.
#define OUTLET_LIMIT_UNSET UINTPTR_MAX

// The calling thread's record, in static thread-local storage (no key fetch,
// nothing to free when the thread ends).
QOR_API extern __thread t_outlet_threadrecord s_outlet_threadrecord;
// Pending overflow conditions: threads not yet unwound plus patchers whose
// outlets are disabled. Changed only atomically.
QOR_API extern int32_t s_outlet_insideoverflow;
// The owner at the most recent overflow.
QOR_API extern t_object *g_qor_overflow_owner;

QOR_API void outlet_resume(void);  // forgets the owner, sets the count to 0
QOR_API void outlet_insideoverflow_increment(void);
QOR_API void outlet_insideoverflow_decrement(void);  // never below 0
QOR_API t_object *object_top_patcher(t_object *x);
QOR_API t_qor_int object_patcher_outletsdisabled(t_object *x);
QOR_API void object_patcher_disableoutlets(t_object *x);
// Resets the calling thread's record (a kernel thread that ends).
QOR_API void outlet_thread_destroy(void);
// The stack-overflow alert after the scheduler abandoned a send chain.
QOR_API void stackouch(void);

// Slow paths of the send frame.
// The send at outlet o is stopped before delivering (thread overflowed, or
// the owner's top-level patcher has its outlets disabled).
QOR_API t_qor_int outlet_guard_blocked(struct outlet *o, t_outlet_threadrecord *r);
// Called when the frame address probe is at or below r->limit: computes a
// missing limit, else records the overflow and unwinds one level. Nonzero
// when the send must stop.
QOR_API t_qor_int outlet_guard_overflow(struct outlet *o, t_outlet_threadrecord *r, char *probe);
// Depth returned to 0 with the overflow set: disables the outlets of the
// overflow owner's top-level patcher and clears the thread's overflow.
QOR_API void outlet_guard_unwound(t_outlet_threadrecord *r);

QOR_END_C
