// The least of the setclock services: no setclock class yet, so every clock
// runs on its own scheduler and the time is the scheduler's.
#include "core/runtime/clock.h"
#include "internals/setclock.h"

void setclock_fdelay(t_object *, t_clock *clock, double ms) { clock_fdelay(clock, ms); }

void setclock_delay(t_object *, t_clock *clock, t_atom_long ms) { clock_fdelay(clock, (double)ms); }

t_atom_long setclock_gettime(t_object *) { return (t_atom_long)clock_gettime_ms(); }

void setclock_unset(t_object *, t_clock *clock) { clock_unset(clock); }
