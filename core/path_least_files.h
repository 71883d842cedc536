// File services of the path layer that sit beside the least path table: the
// last file error, full names of files, deleting files and finding a file.
// Least form: no search path, no file-type registry; a file's folder is found
// through the file itself, so names of files that do not exist yet resolve
// only when given as full paths.
#pragma once

#include "core/path_least.h"
#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The last file error that opening or creating a file set (per thread).
QOR_API short path_getlasterror(void);
QOR_API void path_setlasterror(short err);

// The full path name of a file in the folder of a path id, into a buffer of
// MAX_PATH_CHARS bytes. Flags are ignored. 0; -1 when it cannot be resolved.
QOR_API short path_topotentialname(short path, const char *name, char *buffer, short flags);

// Deletes the named file in the folder of the path id. 0 or -1.
QOR_API short path_deletefile(const char *name, short path);

// Finds a file: a full path, or a name in the default folder. On success the
// name (a buffer of MAX_FILENAME_CHARS bytes) becomes the file's own name, the
// path id its folder's and the type 0 (no types are kept); 0. Nonzero when not
// found. The type list is not consulted.
QOR_API short locatefile_extended(char *name, short *path, t_atom_ulong *type, const t_atom_ulong *typelist,
                                  short numtypes);

QOR_END_C
