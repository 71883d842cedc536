// Text editor windows for files and message buffers that are no patchers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// Opens the text form of a message buffer in a new, untitled editor.
QOR_API void jed_binbuf(struct binbuf *b);
// Opens a file in a new editor.
QOR_API void jed_openfile(const char *name, short path);
// Shows the open dialog for text files and opens the choice.
QOR_API void jed_open(void);
// A new editor of the owner (or none); flags bit 0 keeps its window hidden.
QOR_API t_object *jed_new(t_object *owner, t_qor_int flags);

QOR_END_C
