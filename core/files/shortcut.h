// User key shortcuts added by message scripts.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Empties the table.
QOR_API void shortcut_init(void);
// Adds an entry: the key atom and count further atoms, whose text is the
// entry's message. A key added twice has two entries; the first answers.
QOR_API void shortcut_addentry(t_atom *first, t_qor_int count, t_atom *atoms);
// The message of the first entry whose key equals the first atom of the
// text (same type and value): 1, or 0 when none.
QOR_API t_qor_int shortcut_interrogate(const char *text, t_symbol **message);
// The number of entries, and a copy of one as atoms (sysmem_freeptr); 0 when found.
QOR_API t_qor_int shortcut_count(void);
QOR_API t_qor_err shortcut_getentry(t_qor_int index, t_qor_int *count, t_atom **atoms);

QOR_END_C
