// Opening projects and project archives as documents.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Opens a project file, or brings forward the project open from it.
QOR_API t_object *project_load(const char *name, short path);
// Extracts a project archive into a fresh folder of the default projects
// folder and opens the project found inside.
QOR_API t_object *project_unpack(const char *name, short path);

QOR_END_C
