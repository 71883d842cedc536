// The score follower follow.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The "follow" row: optional "-o", score file, note window, time window.
QOR_API void *follow_new(t_symbol *s, long argc, t_atom *argv);
// Posts "score time %ld".
QOR_API void follow_print(t_object *x);

QOR_END_C
