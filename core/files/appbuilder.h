// Hooks of the application builder, which this edition does not have: the
// declarations are accepted and forgotten, and two helpers prepare a built
// application's folder.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A file that a built application would need, and a keyword of it: ignored.
QOR_API void appbuilder_register(const char *name, short path);
QOR_API void appbuilder_keyword(t_symbol *keyword);
// Writes "init/database.txt" holding "qor db.enable 1;" in the folder, so
// that the built application starts with the file database on. 0, or the
// error posted.
QOR_API short appbuilder_enabledatabase(short path);
// Copies the support folder's "extensions" into the folder, replacing an
// "extensions" folder there. 0, or the error.
QOR_API short appbuilder_copyextensions(short path);

QOR_END_C
