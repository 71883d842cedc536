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

QOR_END_C
