// The holder of a pop-over view: a borderless window of its own.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _jpopupholder {
  t_object p_ob;
  t_object *p_view;
  t_object *p_ownerview;
  char p_autodismiss;
  char p_followownerview;
  t_jrgba p_bordercolor;
  double p_borderthickness;
  double p_bordercornersize;
  void *p_window;  // the toolkit component on the desktop
} t_jpopupholder;

// Registers "jpopupholder" in the "nobox" namespace; made with the view and
// a dictionary of settings.
QOR_API void jpopupholder_initclass(void);

QOR_END_C
