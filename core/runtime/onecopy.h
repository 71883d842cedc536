// Opening a document only once: an open copy is brought to the front.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void onecopy_init(void);
QOR_API void *onecopy_new(void);
// The patcher of the file, opened unless a top-level window shows it, and
// sent "vis"; null when none results.
QOR_API void *onecopy_fileload(const char *name, short path);
QOR_API void *onecopy_stringload(const char *name);

QOR_END_C
