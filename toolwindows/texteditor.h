// Text editor windows for files and message buffers that are no patchers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// Opens the text form of a message buffer in a new text editor window.
QOR_API void jed_binbuf(struct binbuf *b);
// Opens a file in a text editor window.
QOR_API void jed_openfile(const char *name, short path);
// Shows the open dialog and opens the chosen file in a text editor window.
QOR_API void jed_open(void);
// A new, empty text editor window at (x, y); the window layer owns it.
QOR_API t_object *jed_new(t_qor_int x, t_qor_int y);
// The preferences inspector: one instance, made on first use.
QOR_API t_object *singleinspector_show(void);

QOR_END_C
