// A patcher's declared dependency entries: a file (or folder) name and its
// four-character file type each, read from and kept for the document.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct dictionary;

// 0, or -1 when x is null, a matching entry exists (a type of 0 matches
// any type) or memory runs out.
QOR_API t_qor_err jpatcher_adddependency(t_jpatcher *x, t_symbol *name, t_qor_int type);
QOR_API t_qor_err jpatcher_removedependencyat(t_jpatcher *x, t_qor_int n);
QOR_API t_qor_err jpatcher_removedependency(t_jpatcher *x, t_symbol *name, t_qor_int type);
// Index of the first matching entry, -1 when none.
QOR_API t_qor_int jpatcher_getdependencyindex(t_jpatcher *x, t_symbol *name, t_qor_int type);
QOR_API t_qor_err jpatcher_getdependencyat(t_jpatcher *x, t_qor_int n, t_symbol **name, t_qor_int *type);
QOR_API t_qor_err jpatcher_setdependencyat(t_jpatcher *x, t_qor_int n, t_symbol *name, t_qor_int type);
QOR_API t_qor_int jpatcher_getnumdependencies(t_jpatcher *x);
QOR_API void jpatcher_cleardependencies(t_jpatcher *x);
// Tells the dependencies editor (the extension's "dependencies_editor").
QOR_API void jpatcher_updatedependencies(t_jpatcher *x);
// The entries of the document's "dependencies" array; without one the
// patcher has none.
QOR_API void jpatcher_restoredependencies(t_jpatcher *x, struct dictionary *d);

QOR_END_C

QOR_BEGIN_C

// The cached dependency list, made on first use and refreshed while the
// patcher is dirty.
QOR_API t_object *jpatcher_getdependencylist(t_jpatcher *x);
// "dependency" with a sub-command: add, addfolder, remove, removeat, clear,
// dump, dumpall, cleardependencylist, build.
QOR_API void jpatcher_dependency(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// What "dependency build" does once its save dialog has named the file: a
// collective of the patcher and a fresh dependency list of it. 0, or the
// collective's first write error (the file is then removed).
QOR_API short jpatcher_dependency_buildcollective(t_jpatcher *x, const char *name, short path);
// "listfiles": the abstractions and externals of the tree in a text window.
QOR_API void jpatcher_listfiles(t_jpatcher *x);
// A short description of the patcher in text (at most size bytes).
QOR_API void jpatcher_getdescription(t_jpatcher *x, char *text, long size);
// Adds "dependency", "listfiles", "getdependencylist" and
// "updatedependencies" to the patcher class.
QOR_API void jpatcher_dependencies_initclass(void);

QOR_END_C
