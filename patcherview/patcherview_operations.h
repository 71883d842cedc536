// Operations of the view that no message, command or caller reaches in this
// edition; each keeps its effect.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcherview/patcherview.h"

QOR_BEGIN_C

// The editing surface's set-defaults command.
QOR_API void patcherview_setdefaults(t_patcherview *x);
// The object under "##mixerpatcherowner##" in the top patcher, or null.
QOR_API t_object *patcherview_getmixerpatcherowner(t_patcherview *x);
// Unless the view is closing, the activation flag (first atom) to the
// patcher's "active" objects.
QOR_API void patcherview_doactive(t_patcherview *x, t_symbol *s, long argc, t_atom *argv);
// The qor receiver's clients get "keymessage" with the patcher, the atoms
// and the point; without atoms an error.
QOR_API void patcherview_delegate(t_patcherview *x, long argc, t_atom *argv, double px, double py);
// The drawer controller of the owner's main view (else this view's) shows
// the inspector.
QOR_API void patcherview_inspector(t_patcherview *x, t_symbol *command);
// The sidebar drawer: toggled, opened without a view, or closed.
QOR_API void patcherview_patcherdrawer(t_patcherview *x);
QOR_API void patcherview_openpatcherdrawer(t_patcherview *x);
QOR_API void patcherview_closepatcherdrawer(t_patcherview *x);
QOR_API t_qor_int patcherview_patcherdrawer_enable(t_patcherview *x, t_symbol *command);
// 0 without an open rectangle, 2 when the view shows it, else 1.
QOR_API t_qor_int patcherview_initialposition_info(t_patcherview *x);
QOR_API t_qor_int patcherview_initialposition_enable(t_patcherview *x, t_symbol *command);
// Puts the view at the patcher's open rectangle, or back where that command
// found it when it shows the open rectangle.
QOR_API void patcherview_initialposition(t_patcherview *x);
// A second view of the patcher with the same owner, beside this one.
QOR_API t_object *patcherview_newview(t_patcherview *x);
// Pastes the patcher dictionary (first atom) at the insertion point or the
// visible centre as one step.
QOR_API void patcherview_newobjects(t_patcherview *x, t_symbol *s, t_qor_int flag, t_atom *atoms);
// The navigator, once per process, in this view's holder view.
QOR_API t_object *patcherview_initnavigatepalette(t_patcherview *x);

QOR_END_C
