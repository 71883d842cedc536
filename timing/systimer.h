// The scheduler timer: the kernel's millisecond clock on CLOCK_MONOTONIC and
// the thread that keeps it, firing every scheduler interval at absolute
// deadlines and, in overdrive, polling the global scheduler.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The timer's kept time (ms): advanced by one interval per firing, pulled to
// the clock source only when the two drift apart by more than one interval.
// Written by the timer thread while others read it: use systimer_currenttime.
QOR_API extern double g_timer_current_time;
// The scheduler interval (ms): 0 until the timer starts, then at least
// g_timer_minincrement.
QOR_API extern double g_timer_increment;
QOR_API extern const double g_timer_minincrement;

QOR_API void systimer_start(void);
QOR_API void systimer_stop(void);
QOR_API t_qor_int systimer_started(void);
// The interval becomes the larger of the value and 1 ms.
QOR_API void systimer_setinterval(double milliseconds);
// Milliseconds since the clock source was first read.
QOR_API double systimer_gettime(void);
// Sets the kept time and shifts the clock source so that it reads that time now.
QOR_API void systimer_settime(double time);
// The kept time, read atomically.
QOR_API double systimer_currenttime(void);

// One firing of the timer at the clock reading `now` (what the timer thread
// runs at each deadline): resynchronises the kept time when it is off by more
// than one interval, polls the global scheduler in overdrive, advances the
// kept time by one interval. Answers the clock reading of the next firing.
QOR_API double systimer_fire(double now);
// Firings and resynchronisations since the process started.
QOR_API void systimer_counts(t_qor_int *firings, t_qor_int *resyncs);

// Polls the global scheduler as the timer thread.
QOR_API void systimer_pollaction(void);
// The take-action entry of the takeover record, called by the audio engine.
QOR_API void systimer_takeaction(void);

// Replaces the clock source's raw reading (nanoseconds) for tests; null
// restores CLOCK_MONOTONIC. The timer thread must not run meanwhile.
typedef int64_t (*t_systimer_source)(void);
QOR_API void systimer_setsource(t_systimer_source source);

// Entry points of old external code.
QOR_API t_qor_int substack2(void);
QOR_API t_qor_int inisr_set(void);
QOR_API t_qor_int isr_set(void);
QOR_API void mactimer_statsclear(void);
QOR_API void mactimer_statsprint(void);

QOR_END_C
