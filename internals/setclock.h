// Services of setclock objects, whose timebases serve the fixed values of
// time objects.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _clock;

// With a null setclock, the clock goes on its scheduler after ms.
QOR_API void setclock_fdelay(t_object *setclock, struct _clock *clock, double ms);
QOR_API void setclock_delay(t_object *setclock, struct _clock *clock, t_qor_int ms);
// The setclock's current time in whole ms.
QOR_API t_qor_int setclock_gettime(t_object *setclock);
// The setclock's current time in ms (null: the scheduler's), and the same
// through an out-argument.
QOR_API double setclock_fgettime(t_object *setclock);
QOR_API void setclock_getftime(t_object *setclock, double *time);
// Unsets the clock, whatever the setclock.
QOR_API void setclock_unset(t_object *setclock, struct _clock *clock);

// Operations no message reaches. The multiplier (0 taken as 1) and the
// increment of an interval, the accumulated time cleared.
QOR_API void setclock_calculate(t_object *setclock, double multiplier);
// An "interp" number's increment and accumulated time, firing no clock.
QOR_API void setclock_interpolate(t_object *setclock, double value);
// True for the modes "pass", "ext" and "smpte".
QOR_API t_qor_int setclock_getmode(t_object *setclock);
// Adds the amount to, or sets to the time, every queued clock's due time.
QOR_API void setclock_reschedule(t_object *setclock, double amount);
QOR_API void setclock_empty(t_object *setclock, double due);
// Puts the setclock at the head of the list of all setclocks, or takes it out.
QOR_API void setclock_link(t_object *setclock);
QOR_API void setclock_unlink(t_object *setclock);
// Pairs of atoms, name and mode, for the setclocks of that list, newest
// first, as many pairs as fit in count atoms; the atoms filled.
QOR_API t_qor_int setclock_listclocks(t_atom *av, t_qor_int count);
// A setclock named "ext" in mode "ext" with multiplier 1.
QOR_API t_object *setclock_ext(void);

// The "setclock" row: name, optional mode symbol, optional multiplier.
QOR_API void *setclock_new(t_symbol *s, long argc, t_atom *argv);

QOR_END_C
