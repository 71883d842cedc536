// Least patcher services the kernel's sends need: telling a patcher, finding
// the top-level patcher, its outlets-disabled state and the obtrusive error
// with a dismissal owner. The patcher class itself does not exist yet.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Nonzero when the object is a patcher (its class is "jpatcher").
QOR_API t_atom_long ispatcher(t_object *x);
// The top-level patcher above a patcher, climbing the enclosing patchers
// recorded under "#P"; the patcher itself when nothing encloses it.
QOR_API t_object *jpatcher_get_toppatcher(t_object *p);

// The outlets-disabled flag of a patcher (set and cleared only by the stack
// guard). The exchange answers the previous value.
QOR_API char jpatcher_outletsdisabled_get(t_object *p);
QOR_API char jpatcher_outletsdisabled_exchange(t_object *p, char value);

// Shows the text as an error of the patcher once while it is pending; when
// it is dismissed the patcher sends the owner "errordismissed".
QOR_API void jpatcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                            void *parameter);
// Dismisses the patcher's pending obtrusive errors (what closing the
// message bar does).
QOR_API void jpatcher_error_dismiss(t_object *p);

QOR_END_C
