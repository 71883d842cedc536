// Constructors of the built-in object table rows for the bus and the
// patcher-event objects.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// No arguments.
QOR_API void *loadbang_new(void);
QOR_API void *closebang_new(void);
QOR_API void *freebang_new(void);
QOR_API void *active_new(void);

// "send" and "s": the bus name.
QOR_API void *send_new(t_symbol *name);
// "receive" and "r": an optional bus name (the empty symbol for none).
QOR_API void *receive_new(t_symbol *name);
// "opened": optional file type and patcher file name.
QOR_API void *opened_new(t_symbol *type, t_symbol *patchername);

// Any arguments; s is the name the row was called under.
QOR_API void *value_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *pcontrol_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *thispatcher_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void *pvar_new(t_symbol *s, long argc, t_atom *argv);

QOR_END_C
