// The sidebar drawer controller of a window: which view and which pane the
// drawer shows, and the requests that pick a pane.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _drawercontroller {
  t_object d_ob;
  t_object *d_view;        // the view it was made for
  t_object *d_activeview;  // the view shown in the drawer
  t_symbol *d_activeviewname;
  t_symbol *d_lastrequest;  // the last pane asked for, or null
  t_qor_int d_lastindrawer;
} t_drawercontroller;

// Class "drawercontroller" in "nobox", made with the view.
QOR_API void drawercontroller_initclass(void);

QOR_END_C
