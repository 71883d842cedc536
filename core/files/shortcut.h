// User key shortcuts added by message scripts.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Adds an entry made of the first atom and count further atoms.
QOR_API void shortcut_addentry(t_atom *first, t_atom_long count, t_atom *atoms);
// The number of entries, and a copy of one as atoms (sysmem_freeptr); 0 when found.
QOR_API t_atom_long shortcut_count(void);
QOR_API t_qor_err shortcut_getentry(t_atom_long index, t_atom_long *count, t_atom **atoms);

QOR_END_C
