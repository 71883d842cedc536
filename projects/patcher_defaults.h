// Per-patcher defaults: values stored under a key for one patcher, or for the
// whole application (patcher PATCHER_DEFAULT_APPLICATION), found for a
// patcher by walking up its parent patchers to the application-wide value.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The patcher value of the application-wide entry (all bits set).
#define PATCHER_DEFAULT_APPLICATION ((t_object *)(intptr_t)-1)

// Stores a copy of the atoms for the patcher, replacing its previous value. 0.
QOR_API t_qor_err patcher_setdefault(t_object *patcher, t_symbol *key, t_qor_int argc, t_atom *argv);
// The value in force for the patcher (a null patcher reads the
// application-wide value). 0, or -1 when none is found. Copies every atom of
// the value: the caller's array must hold the largest value stored under the
// key. Kept in this form for external objects; code of the application uses
// patcher_getdefault_bounded.
QOR_API t_qor_err patcher_getdefault(t_object *patcher, t_symbol *key, t_qor_int *argc, t_atom *argv);
// The same, copying at most maxcount atoms; *argc is the value's own count,
// which may exceed maxcount.
QOR_API t_qor_err patcher_getdefault_bounded(t_object *patcher, t_symbol *key, t_qor_int maxcount,
                                             t_qor_int *argc, t_atom *argv);
// Removes the value stored for exactly that patcher (no walk). 0, or -1.
QOR_API t_qor_err patcher_removedefault(t_object *patcher, t_symbol *key);

QOR_END_C
