// The colour pop-up over cords and boxes: class "colorpopup" in "nobox", made
// with (view, count, object atoms).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _colorpopup {
  t_object ob;
  t_object *view;
  t_qor_int count;
  t_atom *targets;  // the cords and boxes to colour
} t_colorpopup;

QOR_API void colorpopup_initclass(void);
// The pop-up made last, or null.
QOR_API t_colorpopup *colorpopup_latest(void);

QOR_END_C
