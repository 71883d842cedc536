// The box editor: a small text window in which an object's text is edited.
// No window opens yet: the open request is kept, and accepting it runs the
// owner's callback with the new text.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef void (*t_boxeditor_accept)(t_object *owner, const char *text);

QOR_API void boxeditor_open(t_object *owner, const char *title, const char *text, t_boxeditor_accept fn);
// The open request's title and text (empty when none) and its owner.
QOR_API const char *boxeditor_title(void);
QOR_API const char *boxeditor_text(void);
QOR_API t_object *boxeditor_owner(void);
// Accepts the edit with this text, as the user's accept does, and closes it.
QOR_API void boxeditor_accept(const char *text);
// Closes the editor of an owner that goes away, without accepting.
QOR_API void boxeditor_close(t_object *owner);

QOR_END_C
