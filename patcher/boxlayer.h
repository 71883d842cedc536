// Cached drawings of a box in one view: a named layer is redrawn only after
// it was invalidated or its size or zoom changed, and is otherwise copied.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

QOR_API void boxlayer_initclass(void);
// A context to redraw the layer into, or null while its surface is valid.
QOR_API t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height);
QOR_API t_qor_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
// Draws the cached surface into the view's current context at (x, y).
QOR_API t_qor_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y);
// In every view of the box's patcher when view is null.
QOR_API t_qor_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);
QOR_API t_qor_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name);

QOR_END_C
