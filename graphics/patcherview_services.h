// What the patcher model and the drawing helpers use of the patcher view:
// the drawing context a view holds while it paints (kept here) and the view
// at a screen point (patcherview/ defines it).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// The drawing context a view holds while one of its boxes or cords paints
// (null at other times); the view's paint sets it around each box and cord.
QOR_API t_jgraphics *patcherview_get_jgraphics(t_object *view);
// 0; -1 for a null view.
QOR_API t_qor_err patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
// The view whose editing surface is at a global screen point, or holds the
// component there; null when none.
QOR_API t_object *patcherview_findpatcherview(t_qor_int x, t_qor_int y);

QOR_END_C
