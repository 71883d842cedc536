// The patcher's "script" message: boxes made, named, connected, moved,
// hidden, layered, replaced and deleted by messages, never undoable.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

QOR_API void jpatcher_script(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// 1 when argc >= n and the first n atoms have exactly the n type codes given.
QOR_API t_qor_int jpatcher_script_validate_args(long argc, t_atom *argv, long n, ...);
// Frees a box after the message that asked for it returns: its name, cords
// and place in the box list go at once, the box itself on the main thread's
// next pass (or with its patcher, when that goes first).
QOR_API void jpatcher_freebox_later(t_jpatcher *x, t_object *box);

void jpatcher_script_initclass(void);

QOR_END_C
