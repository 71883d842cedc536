// The file kind of a file on disk.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// The kind-name symbol of a file: "reffile" for reference documents
// ("*.qorref.xml"), the registered kind of its suffix and type, else
// "folder" or "file". 0, or -1 for a bad argument.
QOR_API short filekind_getname(const char *name, short path, t_symbol **kind);

QOR_END_C
