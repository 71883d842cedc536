// Text preference files of the preferences folder: message lines addressed
// to the qor receiver.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// A new, empty message buffer (free with object_free, or textpreferences_close).
QOR_API struct binbuf *textpreferences_open(void);
// Appends the message "qor" and the values of the format, one letter a value:
// 'l' long, 'f' double, 's' symbol, 'o' object; other letters are skipped. At
// most 4096 values ("message too long" beyond).
QOR_API void textpreferences_add(struct binbuf *b, const char *types, ...);
// The same after "qor setoption"; and without any receiver name.
QOR_API void textpreferences_addoption(struct binbuf *b, const char *types, ...);
QOR_API void textpreferences_addraw(struct binbuf *b, const char *types, ...);
// Appends "qor name left top right bottom".
QOR_API void textpreferences_addrect(struct binbuf *b, const char *name, t_qor_int left, t_qor_int top,
                                     t_qor_int right, t_qor_int bottom);
// Turns the buffer into text in a new handle for the caller (sysmem_freehandle)
// and frees the buffer. 0 or -1.
QOR_API short textpreferences_closetohandle(struct binbuf *b, char ***text, t_qor_int *length);
// No longer supported: posts a bug message and answers -1.
QOR_API short textpreferences_default(void);
// Writes the buffer as text to the named file in the folder (path 0: the
// preferences folder), through a temporary file renamed over the old one,
// and frees the buffer. 0, or a file error code.
QOR_API short textpreferences_close(struct binbuf *b, const char *name, short path);

// Reads the named file of the preferences folder and sends each line "qor
// selector args..." to the receiver, when its class has that selector. Other
// lines (another address, an unknown selector) are never run: the first of
// them is reported once. A file or folder that is not the user's own, or that
// others may write, is refused with one console line. The default path is
// the same afterwards. Flags are unused. 0, or nonzero when there is no such
// file, no receiver or the file is refused.
QOR_API short textpreferences_read(const char *name, t_object *receiver, t_qor_int flags);

QOR_END_C
