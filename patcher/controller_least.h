// Least editing controller: class "jpatchercontroller" (in "nobox"), made by
// the patcher with the patcher as its argument. It answers "topserialnumber"
// with the serial of its topmost transaction; it keeps no transactions yet,
// so the serial stays 0.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct dictionary;

typedef struct _jpatchercontroller {
  t_object c_ob;
  t_object *c_patcher;
  t_atom_long c_topserial;
  t_pt c_pasteoffset;  // grows by 15, 15 before each clipboard paste
} t_jpatchercontroller;

QOR_API void jpatchercontroller_initclass(void);
QOR_API t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller *x);
// The dependency edits of the controller's patcher; not undoable yet.
QOR_API t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_atom_long type);
QOR_API t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_atom_long n);
QOR_API void jpatchercontroller_cleardependencies(t_jpatchercontroller *x);
// Pastes the boxes and cords of a patcher dictionary into the controller's
// patcher. A clipboard paste (flag nonzero) first moves the controller's own
// offset by 15, 15 and pastes at that offset, so that repeated pastes cascade;
// flag 0 pastes with no offset. The new boxes are logged while pasting; undo
// records and the selection are not kept yet. The paste's result.
QOR_API t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, struct dictionary *d,
                                                         t_atom_long flag);

QOR_END_C
