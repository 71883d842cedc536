// Reading a patcher from its document dictionary: the patcher's attributes,
// its boxes through "newobject" and its cords through "newpatchline", with
// "#P" and the default path set around every box.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct dictionary;

// Most inlets or outlets a cord may ask a placeholder box to grow.
#define JPATCHER_MAXPLACEHOLDERIOLETS 256
// Deepest nesting of patcher documents (subpatchers inside subpatchers).
#define JPATCHER_MAXDOCUMENTDEPTH 64

// Reads the patcher dictionary d (or a document holding it under "patcher")
// into x: attributes, file, then the contents. 0, or an error when the
// document nests too deep.
QOR_API t_qor_err jpatcher_fromdictionary(t_jpatcher *x, struct dictionary *d);
// Parameters, boxes and cords of d into x. 0.
QOR_API t_qor_err jpatcher_pastefromdictionary(t_jpatcher *x, struct dictionary *d);
// "newobject" (gimmeback): one box from a dictionary atom, or an old-format
// box message. 0 when an object was made.
QOR_API t_qor_err jpatcher_newobject(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
// A placeholder box keeping the entry of a class that cannot be made.
QOR_API t_object *jpatcher_makejuibogus(t_jpatcher *x, t_symbol *classname, struct dictionary *entry);
// "newpatchline" (gimmeback): one cord from {"patchline": entry}; the cord or
// null comes back in rv. 0.
QOR_API t_qor_err jpatcher_newpatchline(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
// "restorelines": a cord for every atom. -1 without patcher or atoms.
QOR_API t_qor_err jpatcher_restorelines(t_jpatcher *x, long argc, t_atom *argv);
// Finds the patcher's file again on the search path and moves it there.
QOR_API void jpatcher_resolvepath(t_jpatcher *x, short oldpath);
// Iteration callbacks: "updatepath" to an object, "box_updatepath" to a box.
QOR_API t_qor_int jpatcher_obj_updatepath_iterfun(void *arg, t_object *obj);
QOR_API t_qor_int jpatcher_box_updatepath_iterfun(void *arg, t_object *box);

// Adds the reading, connecting and traversal messages to the patcher class.
QOR_API void jpatcher_read_initclass(void);

QOR_END_C
