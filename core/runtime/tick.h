// The main-thread tick: one pass of the run loop's kernel work, called by
// the application's event timer every event interval.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Runs the low-priority queue, the system queue, the heap poll, the
// main-thread scheduler and (unless in overdrive) the global scheduler at
// the scheduler timer's time. A tick reached again from inside a tick
// returns at once.
QOR_API void qor_tick(void);

// Milliseconds until a tick has work, at most `longest`: 0 while queue
// elements or received MIDI packets wait, every-time clocks are set or clocks
// are due; else until the global scheduler's next clock at the scheduler
// timer's time.
QOR_API double qor_tick_waittime(double longest);
// The function that wakes a sleeping event timer; qor_tick_wake calls it
// whenever work for the tick is queued or a clock is set (any thread).
QOR_API void qor_tick_setwakehook(void (*fn)(void));
QOR_API void qor_tick_wake(void);
// The event timer says when it sleeps and when it ticks again. While it
// sleeps no poll moves the global scheduler's time, so its readers (and the
// main-thread scheduler's) see the time a poll would set now; the first tick
// after a sleep stores that time before it runs anything.
QOR_API void qor_tick_setsleeping(t_qor_int sleeping);
// `kept` (a stored scheduler time), or the scheduler timer's time when that
// is later and the event timer sleeps outside overdrive.
QOR_API double qor_tick_sleepingtime(double kept);

QOR_END_C
