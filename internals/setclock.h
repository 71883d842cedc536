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
// Unsets the clock, whatever the setclock.
QOR_API void setclock_unset(t_object *setclock, struct _clock *clock);

QOR_END_C
