// The text window object "jed" (in "nobox"): attributes `title`, `dirty`,
// `scratch` and `visible`; "inserttext" (text, encoding) appends text,
// "settext" (text, encoding) replaces it (with no encoding, text that is no
// valid UTF-8 is read as Mac Roman), "paste" inserts the clipboard's text,
// "gettext" (address of a handle)
// answers a copy the caller frees. Made with an object atom, that object is
// its owner: asked "okclose" before the window closes and told "edclose"
// after. The least of it: no window is shown yet, the text is only kept.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void jed_initclass(void);
// The text inserted so far (the object's own), or null for no text window.
QOR_API const char *jed_gettext(t_object *x);
// Closes the window as its close box would: asks the owner "okclose" (the
// answer starts at 3 for a scratch window, else 0) and unless the answer is
// 4 tells the owner "edclose" and frees x. 1 when it closed.
QOR_API t_qor_int jed_close(t_object *x);

QOR_END_C
