// Finding a file by name. Least form: a full path name, or a name in the
// default folder; no search path, collectives or type filter yet.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// On success the name (a buffer of 2,048 bytes) becomes the file's own name,
// the path id its folder's and the type 0 (no types are kept); 0. Nonzero
// when not found. The type list is not consulted.
QOR_API short locatefile_extended(char *name, short *path, t_atom_ulong *type, const t_atom_ulong *typelist,
                                  short numtypes);

QOR_END_C
