// The storing API for the "preset" methods of other objects: each call
// appends one entry to the preset box's running store, and does nothing when
// no store runs.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The entry: x, its class name, "int" (or "set"), n.
QOR_API void preset_int(t_object *x, t_qor_int n);
QOR_API void preset_set(t_object *x, t_qor_int n);
// One entry from a format of atom letters ('s' symbol, 'l' long, 'f' float,
// 'o' object; others skipped) and the matching values; by convention the
// object, its class name, a selector and the arguments.
QOR_API void preset_store(const char *fmt, ...);

QOR_END_C
