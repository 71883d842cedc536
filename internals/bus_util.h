// Small things the bus and patcher-event objects share.
#pragma once

#include "core/objects/method_cast_private.h"
#include "core/objects/qor_types.h"
#include "internals/operators_support.h"

// Assistance texts (written with builtin_assist) go into a caller's buffer
// of this many bytes.
#define BUS_ASSIST_MAX BUILTIN_ASSIST_MAX
enum { BUS_ASSIST_INLET = 1, BUS_ASSIST_OUTLET = 2 };

namespace qor_bus {

using qor_method::as_method;

// The patcher that enclosed the object when it was made ("#P"), or null.
t_object *patcher_of(t_object *x);

// The object that the box under creation ("#B") names, for reporting a
// creation error against it; null when no box is being made.
t_object *box_being_made();

// The object a box holds and the box's scripting name (null for none).
t_object *box_object(t_object *box);
t_symbol *box_varname(t_object *box);

}  // namespace qor_bus
