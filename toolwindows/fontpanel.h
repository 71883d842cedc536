// The font panel object (class "fontpanel" in "nobox", one instance).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _fontpanel {
  t_object ob;
  t_qor_int count;
  t_atom *targets;  // the objects whose font it changes
  t_object *view;
  char visible;
} t_fontpanel;

QOR_END_C
