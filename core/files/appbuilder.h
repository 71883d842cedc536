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
// A subsystem's copy of what a built application needs into its folder
// (0, or an error), registered by name; the builder that would call it is
// not part of this edition. Registering a name again replaces it.
typedef short (*t_appbuilder_supportfn)(short path);
QOR_API void appbuilder_addsupport(const char *name, t_appbuilder_supportfn fn);
// The copy registered under the name, or null.
QOR_API t_appbuilder_supportfn appbuilder_getsupport(const char *name);
// Writes "init/database.txt" holding "qor db.enable 1;" in the folder, so
// that the built application starts with the file database on. 0, or the
// error posted.
QOR_API short appbuilder_enabledatabase(short path);
// Copies the support folder's "extensions" into the folder, replacing an
// "extensions" folder there. 0, or the error.
QOR_API short appbuilder_copyextensions(short path);

QOR_END_C
