// Text preference files of the preferences folder: message lines addressed
// to the qor receiver.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// A new, empty message buffer (free with object_free, or textpreferences_close).
QOR_API struct binbuf *textpreferences_open(void);
// Appends the line "qor" and the values of the format (binbuf_vinsert's
// letters: 'l' long, 'f' double, 's' symbol).
QOR_API void textpreferences_add(struct binbuf *b, const char *types, ...);
// Writes the buffer as text to the named file in the folder (path 0: the
// preferences folder), through a temporary file renamed over the old one,
// and frees the buffer. 0, or a file error code.
QOR_API short textpreferences_close(struct binbuf *b, const char *name, short path);

// Reads the named file of the preferences folder and sends each line "qor
// selector args..." to the receiver, when its class has that selector. Other
// lines (another address, an unknown selector) are never run: the first of
// them is reported once. Flags are unused. 0, or nonzero when there is no
// such file or no receiver.
QOR_API short textpreferences_read(const char *name, t_object *receiver, t_atom_long flags);

QOR_END_C
