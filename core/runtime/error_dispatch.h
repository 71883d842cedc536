// Error listeners: objects that receive every error reported in the kernel.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Most atoms of a dispatched error, the name atom included.
#define ERROR_DISPATCH_MAXATOMS 258

// Adds the object at the front of the listeners (again when already there).
QOR_API void error_subscribe(t_object *x);
// Removes the first entry of the object.
QOR_API void error_unsubscribe(t_object *x);
// Sends "error" with the text as atoms (after "name:" when an object is
// given) to each listener, newest first; nothing without listeners.
QOR_API void error_dispatch(void *x, const char *text);

QOR_END_C
