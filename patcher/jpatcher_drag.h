// Drops into a patcher: which drags it accepts, the actions it offers for
// each role, and the handlers that make the boxes at the drop point.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Labels are formatted into this many bytes.
#define JPATCHER_DRAG_LABEL_BYTES 2048

// Adds "acceptsdrag", "dragenter", "dragmove", "dragexit", "dragdrop" and the
// drop handlers to the patcher class.
void jpatcher_drag_initclass(void);

QOR_API t_qor_int jpatcher_acceptsdrag(t_object *x, t_object *drag, t_object *view);
QOR_API t_qor_int jpatcher_acceptsdrag_locked(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragenter(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragexit(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragmove(t_object *x, t_object *drag, t_object *view);
QOR_API void jpatcher_dragdrop(t_object *x, t_object *drag, t_object *view, void *reserved, double px, double py);
QOR_API void jpatcher_setdragcolor(t_object *x, t_object *drag, t_symbol *attrname);
QOR_API void jpatcher_clearifunlocked(t_object *view, t_qor_int *flag);

QOR_END_C
