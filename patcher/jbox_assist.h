// The assistance text of a box's inlets and outlets.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

enum e_assist_kind { ASSIST_INLET = 1, ASSIST_OUTLET = 2 };

// Size of the caller's text buffer, and of the buffer a class's "assist"
// method (held object, box, kind, n, text) writes into.
#define QOR_ASSIST_TEXT_SIZE 2048
#define QOR_ASSIST_CLASS_TEXT_SIZE 512

// Writes the text for inlet (kind 1) or outlet (kind 2) n into text
// (QOR_ASSIST_TEXT_SIZE bytes); *info gets the class's statement about an inlet.
QOR_API void assist_getstring(t_object *box, t_qor_int kind, t_qor_int n, char *text, char *info);
// The patcher's own "assist": writes nothing.
QOR_API void jpatcher_assist(t_object *x, void *box, t_qor_int kind, t_qor_int n, char *text);

QOR_END_C
