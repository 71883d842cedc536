// Opening projects and project archives as documents.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Opens a project file (or brings forward the one open from it); 0 when open.
QOR_API t_qor_err project_load(const char *name, short path);
// Extracts a project archive into the default projects folder and opens it.
QOR_API t_qor_err project_unpack(const char *name, short path);

QOR_END_C
