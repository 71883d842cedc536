// Walking patcher trees: iteration over boxes (optionally into subpatchers)
// and traversal over patchers (pre- or post-order, without abstractions,
// each patcher once), and the box searches built on them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct hashtab;

enum e_jpatcher_iterate_flags {
  JPATCHER_ITERATE_SUBPATCHERS = 1,  // also the boxes of every subpatcher, recursively
  JPATCHER_ITERATE_SKIPEMPTY = 2,    // skip boxes that hold no object
  JPATCHER_ITERATE_BOXES = 4         // call with the box instead of its held object
};
enum e_jpatcher_traverse_flags {
  JPATCHER_TRAVERSE_NOABSTRACTIONS = 1,  // do not enter subpatchers with a folder of their own
  JPATCHER_TRAVERSE_POSTORDER = 2        // a patcher after its subpatchers
};

// Callbacks: a result with nonzero low 16 bits stops the walk.
typedef t_qor_int (*t_jpatcher_iterfn)(void *arg, t_object *target);
typedef t_qor_int (*t_jpatcher_traversefn)(t_object *patcher, void *arg);

// *result gets the top-level box at which the walk stopped, or null. 0.
QOR_API t_qor_err jpatcher_iterate(t_jpatcher *x, t_jpatcher_iterfn fn, void *arg, t_qor_int flags,
                                   t_object **result);
// *result gets the stop value. Null.
QOR_API void *jpatcher_traverse_flags(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg, t_qor_int *result,
                                      t_qor_int flags);
QOR_API t_qor_err jpatcher_traverse(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg, t_qor_int *result);
// Each patcher of the tree once, the table remembering the visited ones.
QOR_API t_qor_err jpatcher_traverseunique(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg,
                                          struct hashtab *visited, t_qor_int *result);
QOR_API t_qor_err jpatcher_traverseclear(t_jpatcher *x);
QOR_API void jpatcher_updatepathids(t_jpatcher *x);
QOR_API void jpatcher_classupdate(t_jpatcher *x, t_symbol *filename);
// The n-th box (from 1, box-list order) whose held object is of class argv[0].
QOR_API t_object *jpatcher_nthintobox(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// The first box whose held object is of class argv[0] and whose text is argv.
QOR_API t_object *jpatcher_classintobox(t_jpatcher *x, long argc, t_atom *argv);
QOR_API t_object *jpatcher_findnamedsubpatcher(t_jpatcher *x, t_symbol *name);
QOR_API t_qor_int jpatcher_findnamedextern(t_object *obj, t_symbol *name);

// Adds the walking messages to the patcher class.
QOR_API void jpatcher_traverse_initclass(void);

QOR_END_C
