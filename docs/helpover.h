// The help pop-over of a box: class "helpover" in "nobox", made with (view,
// namespace, box, help name, description) and shown by "vis".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _helpover {
  t_object ob;
  t_object *view;
  t_symbol *name_space;
  t_object *box;
  t_symbol *helpname;
  t_symbol *description;
  char visible;
} t_helpover;

QOR_API void helpover_initclass(void);
// The pop-over made last, or null.
QOR_API t_helpover *helpover_latest(void);

QOR_END_C
