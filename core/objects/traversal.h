// Patcher traversal for code that does not know the patcher classes: kinds
// of object, subpatchers, and walks over every open patcher.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// 1 when the object's class is "bpatcher" / "newobj"; 0 for null.
QOR_API t_qor_int isbpatcher(t_object *x);
QOR_API t_qor_int isnewex(t_object *x);
// For an object box: what it answers to "understands" with the selector.
QOR_API t_qor_int newex_knows(t_object *box, t_symbol *selector);

// The subpatcher number *index of the object (then *index is incremented),
// or null when the object has no "subpatcher" method.
QOR_API void *object_subpatcher(t_object *x, t_qor_int *index, void *arg);

// Calls fn for each top-level window until it answers nonzero, through the
// window class's "iterate"; nothing without a window class.
typedef t_qor_int (*t_window_eachfn)(t_object *window, void *data);
QOR_API void traversal_eachwindow(t_window_eachfn fn, void *data);

// Calls fn for every open patcher (through "traverseunique"); a set stop
// flag ends the walk of that window.
typedef t_qor_int (*t_patcher_eachfn)(t_object *patcher, void *arg);
QOR_API void patcher_eachdo(t_patcher_eachfn fn, void *arg);
// Sends "traverseclear" to each top-level subpatcher of the object.
QOR_API void patcher_cleareachdo(t_object *x);

QOR_END_C
