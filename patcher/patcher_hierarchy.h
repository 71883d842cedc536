// Where a patcher sits and what it is called: parent and top-level patcher,
// names and titles, its file and folder, its file type, the global name,
// the dirty state, and the reload of a patcher whose file changed.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// The patcher of x's box, else what x's assoc answers to "parentpatcher"
// (in its out argument), else null.
QOR_API t_jpatcher *jpatcher_getparentpatcher(t_jpatcher *x);
// The outermost patcher above x (x itself at top level); null for null.
QOR_API t_jpatcher *jpatcher_gettoppatcher(t_jpatcher *x);
// 1 when a box of class classname holds x (immediate) or any patcher above it.
QOR_API t_qor_int jpatcher_containedwithin(t_jpatcher *x, t_symbol *classname, t_qor_int immediate);
// Shows the ancestor index + 1 levels up (the long in argv[0]; 0 the parent).
QOR_API void jpatcher_openparentindex(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_openparent(t_jpatcher *x);
QOR_API void jpatcher_opentoppatcher(t_jpatcher *x);

// The title when not empty (*isexplicit 1), else the name or the empty symbol.
QOR_API t_symbol *jpatcher_get_windowtitle(t_jpatcher *x, t_qor_int *isexplicit);
// The assoc's "titleassoc" text, else the title when not empty, else the name.
QOR_API t_symbol *jpatcher_getfulltitle(t_jpatcher *x);
// The help-file name into buf (at least 512 bytes).
QOR_API void jpatcher_helpname(t_jpatcher *x, char *buf);

// Sets the file name and folder: name, file name (or the old-format one),
// the file watch, and the notices "filepath" and "title".
QOR_API void jpatcher_filename(t_jpatcher *x, t_symbol *filename, t_qor_int path);
QOR_API t_symbol *jpatcher_getfilename(t_jpatcher *x);
// The folder's full path for a path-table folder (negative id), else empty.
QOR_API t_symbol *jpatcher_getpathname(t_jpatcher *x);
// The file's full path for a path-table folder, else the file name alone.
QOR_API t_symbol *jpatcher_getfilepath(t_jpatcher *x);
// The first file path found climbing from x, else the top-level one.
QOR_API t_symbol *jpatcher_getsavefilepath(t_jpatcher *x);
// "JSON" for the "box" namespace, else four letters from the namespace.
QOR_API t_symbol *jpatcher_getfiletype(t_jpatcher *x);
QOR_API t_qor_uint jpatcher_filetype(t_jpatcher *x);
// A new untitled top-level patcher, shown.
QOR_API t_jpatcher *jpatcher_newdefault(void);
QOR_API t_symbol *jpatcher_getpatcherid(t_jpatcher *x);
// Sets (or with an empty symbol clears) the global name. -1 without the table.
QOR_API t_qor_err jpatcher_setglobalpatchername(t_jpatcher *x, t_symbol *name);
// The patcher of that global name, or null.
QOR_API t_jpatcher *jpatcher_findglobalpatchername(t_symbol *name);

// Dirty: the controller's serial moved since the last save, here or in an
// embedded subpatcher (not inside those with a file of their own).
QOR_API t_qor_int jpatcher_getdirty(t_jpatcher *x);
// The notice "dirty" on x and its ancestors, up to the first one that has a
// file of its own.
QOR_API void jpatcher_updatedirty(t_jpatcher *x);

// The patcher's file changed: its owner (box, else assoc) reloads it.
QOR_API void jpatcher_filechanged(t_jpatcher *x);
QOR_API void jpatcher_pupdate(t_jpatcher *x, t_object *owner);
// Every open patcher reloads the abstractions of that file.
QOR_API void jpatcher_dopupdate(t_symbol *filename);
// A patcher in a collective volume finds its folder again, then its objects
// and boxes update their stored paths.
QOR_API void jpatcher_updateobjectpaths(t_jpatcher *x);

// Adds the hierarchy, name, file and dirty-state messages to the class.
QOR_API void jpatcher_hierarchy_initclass(void);

QOR_END_C
