// Cached drawings of a box in one view: a named layer is drawn anew only after
// it was invalidated or its size in pixels changed, and is otherwise copied.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Layers are drawn at most at this resolution; larger zooms scale them up.
#define QOR_BOXLAYER_MAX_SCALE 4.0

typedef struct _boxlayer {
  t_object l_ob;
  t_symbol *l_name;
  double l_width, l_height;  // box units, as last drawn
  double l_zoom;             // the view's zoom at the last start
  double l_scale;            // the surface's resolution: the zoom, at most 4
  t_jsurface *l_surface;     // owned, or null
  t_jgraphics *l_context;    // open between start and end, or null
  t_qor_int l_invalid;     // 1: draw anew at the next start
} t_boxlayer;

QOR_API void boxlayer_initclass(void);
QOR_API t_boxlayer *boxlayer_new(t_symbol *name);
QOR_API void boxlayer_free(t_boxlayer *layer);
// The view's layer of that name for the box (made when missing), or null.
QOR_API t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name);
// A context to draw the layer in (box units), or null while its picture is good.
// A width or height of 0 takes the box's own in that view.
QOR_API t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height);
QOR_API t_qor_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
// Draws the layer's picture into the view's current context at (x, y).
QOR_API t_qor_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y);
// In every view of the box's patcher when view is null; every layer of the
// box when name is null.
QOR_API t_qor_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);
QOR_API t_qor_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name);

QOR_END_C
