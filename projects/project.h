// Projects: what the kernel and other subsystems use of them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers the project class and the category table (object-system start-up).
QOR_API void project_init(void);
// Frees the category table at shutdown.
QOR_API t_qor_err project_shutdown(void);

// The open project the current event belongs to, or null. Only projects in
// the registry of open projects are answered.
QOR_API t_object *event_getproject(void);
// The project-first file search: items, the project's search paths, the
// global search, the default folder. 0 when found.
QOR_API short project_object_locatefile(t_object *project, char *name, short *path, t_qor_uint *type,
                                        const t_qor_uint *typelist, short numtypes);

// The path of target relative to the folder base (both full paths) into out
// (QOR_PATH_CHARS bytes); empty when they are equal.
QOR_API void path_torelativepath(const char *base, const char *target, char *out);
// Resolves a relative path against a folder: the folder and file name of the
// result. 0, or nonzero when it names nothing.
QOR_API short path_fromrelativepath(short path, const char *relative, char *name, short *outpath);
// Finds a file in a folder or, depth first, in its subfolders (".git", ".svn"
// and "_DeletedItems" left out). 0 with the folder found.
QOR_API short path_resolvefile_recursive(const char *name, short path, short *outpath);

// The default projects folder "Qor 6 Projects" in the user's documents folder,
// made when missing; 0 when there is no documents folder.
QOR_API short project_getdefaultpath(void);

QOR_END_C
