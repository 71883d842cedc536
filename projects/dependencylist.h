// Dependency lists: the files a patcher uses, found by asking every object of
// its tree for "fileusage" declarations (evaluated with "#CX" bound to the
// list) and merged with the patcher's declared entries.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Flag bits of a dependency.
#define DEPENDENCY_FLAG_EXPLICIT 1
#define DEPENDENCY_FLAG_FROMONLYFOLDER 2

QOR_API void dependency_initclass(void);
QOR_API void dependencylist_initclass(void);
// A new list filled by scanning the patcher, or null.
QOR_API t_object *dependencylist_new(t_object *patcher);
// Scans the list's patcher again.
QOR_API void dependencylist_refresh(t_object *list);
QOR_API t_atom_long dependencylist_getsize(t_object *list);
// The n-th dependency object, or null.
QOR_API t_object *dependencylist_getindex(t_object *list, t_atom_long n);
// The path id of a dependency (0 when not found).
QOR_API short dependency_getpath(t_object *dependency);
// Writes the patcher and every file of the list into an open collective.
// Collectives cannot be written yet: -1.
QOR_API t_qor_err dependencylist_buildcollective(t_object *list, t_object *collective, t_atom_long options);

QOR_END_C
