// What a box answers its views about pointer positions, drags dropped on it
// and its context menu in a locked view.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Hit-test results.
enum e_jbox_hit { QOR_HIT_NONE = 0, QOR_HIT_BODY = 1, QOR_HIT_INLET = 2, QOR_HIT_OUTLET = 3 };

// The part of the box under a point in view coordinates; result and index may be null.
// A class's own "hittest" (box, view, lx, ly) -> long decides in locked views.
QOR_API void jbox_hittest(t_object *x, t_object *view, double px, double py, t_qor_int *result,
                          t_qor_int *index);

// Drops: the offers for a drag (nonzero when accepted), hover, and the drop.
QOR_API t_qor_int jbox_acceptsdrag(t_object *x, t_object *drag, t_object *view);
QOR_API void jbox_dragenter(t_object *x);
QOR_API void jbox_dragexit(t_object *x);
QOR_API void jbox_dragdrop(t_object *x, t_object *drag, t_object *view, t_qor_int flags, t_qor_int px,
                           t_qor_int py);

// The name of the box's circle menu.
QOR_API t_symbol *jbox_wonderwheel_barname(t_object *x);

// The locked context menu: the parameter items, then the class's own. A
// class's "locked_contextmenu" (box, n, items) with n = 0 appends its labels
// at items and answers how many; with n > 0 it performs its item numbered n.
QOR_API t_qor_int jbox_boxcontextmenu(t_object *x, t_object *view);
// The menu's labels and check marks (room for 256 each): *p of them come
// from the parameter system; answers the count.
QOR_API t_qor_int jbox_contextmenu_items(t_object *x, t_symbol **labels, char *checks, t_qor_int *p);
// Performs the chosen item number (1-based; 0 does nothing).
QOR_API void jbox_contextmenu_perform(t_object *x, t_symbol **labels, t_qor_int p, t_qor_int choice);

// The box messages and the droprole attribute of every box class.
QOR_API void jbox_interact_initclass(struct mclass *c);

QOR_END_C
