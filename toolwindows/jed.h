// The text window object "jed" (in "nobox"): attributes `title` and `dirty`,
// "inserttext" (text, encoding) appends text. The least of it: no window
// is shown yet, the text is only kept.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void jed_initclass(void);
// The text inserted so far (the object's own), or null for no text window.
QOR_API const char *jed_gettext(t_object *x);

QOR_END_C
