// The object name table: which file defines an object name and which help
// file documents it, so that several object names can share one external or
// abstraction file and one help file.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Name buffers of the look-ups below hold at least this many bytes.
#define NAMETAB_NAME_CHARS 512

QOR_API void nametab_init(void);
// A help name of "?" means the file name.
QOR_API void nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname);
// The file name for the object name (the name itself when it has no entry);
// 1 when an entry exists.
QOR_API short nametab_filename(char *buffer, t_symbol *objectname);
// The help name and 1; an empty text and 0 without entry or argument.
QOR_API short nametab_helpname(char *buffer, t_symbol *objectname);
// The first object name of the file (extension stripped) and 1, else the
// stripped file name and 0.
QOR_API short nametab_objectname(const char *filename, t_symbol **name);
// The number of the file's entries plus 1.
QOR_API t_qor_int nametab_objectcount(const char *filename);
QOR_API short nametab_objectname_index(const char *filename, t_qor_int index, t_symbol **name);
// Adds the file's other object names as aliases of the class being installed.
QOR_API void nametab_makealiases(t_symbol *filename);

QOR_END_C
