// Dependency lists: every file and folder a patcher needs, found by scanning
// its declared dependencies, external classes, file usage, subpatchers and,
// recursively, the patcher files met on the way.
#pragma once

#include "core/objects/atomarray.h"
#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

enum e_dependency_flags { DEPENDENCY_FLAG_EXPLICIT = 1, DEPENDENCY_FLAG_FROMONLYFOLDER = 2 };

typedef struct _dependency {
  t_object ob;
  t_symbol *name;
  t_qor_int type;
  t_atomarray *sources;
  t_qor_int flags;
  t_qor_int path;
  t_qor_int diskfilemodtime;
  t_qor_int diskfilesize;
} t_dependency;

typedef struct _dependencylist {
  t_object ob;
  t_object *patcher;
  t_linklist *entries;  // t_dependency, owned
  t_symbol *source;
  t_qor_int infolder;
  t_linklist *previous;
} t_dependencylist;

QOR_API void dependencylist_initclass(void);
QOR_API t_dependencylist *dependencylist_new(t_object *patcher);
QOR_API void dependencylist_refresh(t_dependencylist *x);
QOR_API t_qor_int dependencylist_getsize(t_dependencylist *x);
QOR_API t_qor_int dependencylist_getfilteredsize(t_dependencylist *x, t_qor_int flags);
QOR_API t_dependency *dependencylist_getindex(t_dependencylist *x, t_qor_int index);
QOR_API t_dependency *dependencylist_getnamed(t_dependencylist *x, t_symbol *name, const t_qor_uint *types,
                                              t_qor_int count);
QOR_API void dependencylist_funall(t_dependencylist *x, method fn, void *arg);
QOR_API void dependencylist_appendpatcher(t_dependencylist *x, t_object *patcher, t_symbol *source);
// Whether the record is an external whose bundle declares "k93factoryexternal" "yes".
QOR_API t_qor_int dependency_ismakersexternal(t_dependency *d);
QOR_API void dependencylist_addfile(t_dependencylist *x, t_qor_int flags, t_symbol *name, t_qor_int path);
// Writes the patcher's saved form and the list's files into a collective being
// written. Options: 1 leaves the maker's own externals out, 2 makes the files
// low-priority entries. Files it cannot add are posted; answers 0.
QOR_API t_qor_err dependencylist_buildcollective(t_dependencylist *x, t_object *collective, t_qor_int options);

QOR_END_C
