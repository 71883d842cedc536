// Patcher messages on single boxes (remove, delete, focus, text editing),
// the patcher's answers as the contents of a box (double-click, "Open
// Original"), and selection tinges across views.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

struct linklist;

// -1 with no atoms or while the message debugger is stepping.
QOR_API t_qor_err jpatcher_remove(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_deleteobj(t_jpatcher *x, t_object *box);
QOR_API t_qor_err jpatcher_grabfocus(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_selectbox(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_dblclick(t_jpatcher *x);
QOR_API void jpatcher_mousedoubleclick(t_jpatcher *x);
QOR_API void jpatcher_editobject(t_jpatcher *x);
// First call (*chosen 0): offers "Open Original" for an abstraction instance;
// second call: opens the original file.
QOR_API void jpatcher_contextmenu(t_jpatcher *x, t_qor_int *chosen, t_symbol **label);
// Tinges the boxes selected in view in the other views of the other mode;
// with keep, a new list of (view, tinge) pairs.
QOR_API struct linklist *jpatcher_checktinge(t_jpatcher *x, t_object *view, t_qor_int nviews, t_qor_int index,
                                             t_qor_int keep);
QOR_API void jpatcher_fadetinges(struct linklist *list);

QOR_API void jpatcher_boxcommands_initclass(void);

QOR_END_C
