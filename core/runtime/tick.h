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

QOR_END_C
