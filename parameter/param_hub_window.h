// The parameters window of a hub (`param_hub_window`) and its table box
// (`param_hub_windata`), whose data view has one row per record.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_hub.h"

QOR_BEGIN_C

typedef struct param_hub_window {
  t_object ob;
  t_object *patcher;
  t_object *view;
  t_object *client;
  t_param_hub *hub;
} t_param_hub_window;

// Registers both classes and the menu labels; once.
QOR_API void param_hub_window_initclass(void);
// "show_window": opens the hub's window or brings it forward.
QOR_API void param_hub_show_window(t_param_hub *hub);
// Where the last parameters window was (x, y, width, height).
QOR_API void param_hub_window_getrect(double rect[4]);
QOR_API void param_hub_window_setrect(const double rect[4]);

QOR_END_C
