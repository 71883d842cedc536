// Shared between the clock source and the timer thread.
#pragma once

#include <stdint.h>

// The clock source's raw reading in nanoseconds.
int64_t systimer_raw_ns();
// The raw reading at which the timer's time is 0.
int64_t systimer_start_ns();
bool systimer_source_is_monotonic();
void systimer_store_current(double time);
