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

QOR_END_C
