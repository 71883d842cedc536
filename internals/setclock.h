// Services of setclock objects, whose timebases serve the fixed values of
// time objects.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _clock;

// With a null setclock, the clock goes on its scheduler after ms.
QOR_API void setclock_fdelay(t_object *setclock, struct _clock *clock, double ms);
QOR_API void setclock_delay(t_object *setclock, struct _clock *clock, t_atom_long ms);
// The setclock's current time in whole ms.
QOR_API t_atom_long setclock_gettime(t_object *setclock);
// The setclock's current time in ms (null: the scheduler's), and the same
// through an out-argument.
QOR_API double setclock_fgettime(t_object *setclock);
QOR_API void setclock_getftime(t_object *setclock, double *time);
// Unsets the clock, whatever the setclock.
QOR_API void setclock_unset(t_object *setclock, struct _clock *clock);

// The "setclock" row: name, optional mode symbol, optional multiplier.
QOR_API void *setclock_new(t_symbol *s, long argc, t_atom *argv);

QOR_END_C
