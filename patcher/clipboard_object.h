// The clipboard object "clipboard" (in "nobox"), made for each use.
// "fromdictionary" and "fromdictionary_compress" (dictionary) put the
// dictionary on the clipboard as JSON text, plain or compressed;
// "hasdatatype" (4: a patcher dictionary, 2: older patcher text),
// "todictionary" (address of a new dictionary) and "tobinbuf" (message
// buffer, address of a short kind: 1 when the text had its version header)
// read it back. The least of it: the text is kept in the process, not handed
// to the desktop's clipboard yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void clipboard_initclass(void);
// The clipboard's text, "" when nothing was put there.
QOR_API const char *clipboard_gettext(void);
QOR_API void clipboard_settext(const char *text);

QOR_END_C
