// The recent-file and recent-project lists.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Enters a file (type, full path, flag) at the head of its list; an entry
// already there moves to the head.
QOR_API void recent_recentfile(void *x, t_symbol *type, t_symbol *fullpath, t_atom_long flag);
QOR_API void recent_recentproject(void *x, t_symbol *type, t_symbol *fullpath, t_atom_long flag);
// Copies of the lists as symbol atoms, newest first, freed with
// sysmem_freeptr; a null array and 0 when empty.
QOR_API void recent_getlist(t_atom_long *count, t_atom **atoms);
QOR_API void recent_project_getlist(t_atom_long *count, t_atom **atoms);
// Empties both lists.
QOR_API void recent_clear(void);

QOR_END_C
