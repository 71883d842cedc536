// The clipboard object "clipboard" (in "nobox"), made for each use.
// "fromdictionary" (dictionary) puts the dictionary on the clipboard as JSON
// text. The least of it: the text is kept in the process, not handed to the
// desktop's clipboard yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void clipboard_initclass(void);
// The clipboard's text, "" when nothing was put there.
QOR_API const char *clipboard_gettext(void);

QOR_END_C
