// Critical regions: recursive mutexes. A null (or -1) region is the one
// global critical region, which is also the global scheduler's run region.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"

QOR_BEGIN_C

typedef t_systhread_mutex t_critical;

#define CRITICAL_GLOBAL ((t_critical)0)

QOR_API void critical_new(t_critical *pregion);
QOR_API void critical_free(t_critical region);
QOR_API void critical_enter(t_critical region);
QOR_API void critical_exit(t_critical region);
// 0 when entered, nonzero when another thread holds the region.
QOR_API t_qor_err critical_tryenter(t_critical region);

// The global critical region itself (usable before start-up).
QOR_API extern t_critical g_timer_critical;

// Diagnostics: entry and exit counts of the timer thread and of others.
QOR_API void critical_debug_enter(void);
QOR_API void critical_debug_exit(void);
QOR_API void critical_print(void);

QOR_END_C
