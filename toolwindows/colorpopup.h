// The colour pop-up over a view's cords and boxes: class "colorpopup" in
// "nobox", made with (view, count, object atoms), or by colorpopup_new.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void colorpopup_initclass(void);
// The pop-up made last while it lives, else null; its view; its objects (the
// count, copying at most room of them).
QOR_API t_object *colorpopup_latest(void);
QOR_API t_object *colorpopup_getview(t_object *popup);
QOR_API t_qor_int colorpopup_getobjects(t_object *popup, t_object **objects, t_qor_int room);

QOR_END_C
