// Copies of files into the temporary folder.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Copies the file to a new file in the temporary folder: 0 with its path id
// and name (a buffer of MAX_FILENAME_CHARS bytes), or -1.
QOR_API short path_copytotempfile(short path, const char *name, short *newpath, char *newname);

QOR_END_C
