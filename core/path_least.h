// Path ids and opening files by name and path id.
// Least form: a plain table of folders; no search path, default-path list,
// collectives, file types or name styles other than native paths yet.
#pragma once

#include "core/filehandle.h"
#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Path names are UTF-8 of at most 2,047 bytes, file names of at most 511.
#define MAX_PATH_CHARS 2048
#define MAX_FILENAME_CHARS 512

// Permissions of path_opensysfile.
enum e_path_permissions { READ_PERM = 1, WRITE_PERM = 2, RW_PERM = 3 };

// The path id of the folder of a full native path and the file name in it
// (empty when the path names a folder), written into a buffer of size bytes.
// 0; -1 when the path is not absolute, its folder does not exist, the table
// is full or the name does not fit.
QOR_API short path_frompathname(const char *name, short *path, char *filename, size_t size);

// Makes a folder of the table the default path (0 and positive ids are
// ignored); the default path id, 0 when none.
QOR_API void path_setdefault(short path, short recursive);
QOR_API short path_getdefault(void);

// Opens the named file in the folder of the path id (with the default path, 0,
// the name may also be a full path): permission 1 reads, 2 writes, 3 both.
// 0 and a new handle; -1 for an unknown path id or a name that leaves the
// folder, else the file system's error code; the handle is null on failure.
QOR_API short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm);

// Creates (or replaces) the named file and opens it for reading and writing.
// File types are not stored on this system; the type is accepted and not kept.
// 0 or -1, with a null handle on failure.
QOR_API short path_createsysfile(const char *name, short path, t_atom_long type, t_filehandle *fh);

QOR_END_C
