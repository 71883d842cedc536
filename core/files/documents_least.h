// What opening documents uses of the file layer's dialogs and recent files.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The four-character key under which the next dialog remembers its folder.
QOR_API void dialog_setkey(t_atom_ulong key);
QOR_API t_atom_ulong dialog_getkey(void);
// Enters a file in the recent list: records nothing in this edition.
QOR_API void recent_add(const char *name, short path);

QOR_END_C
