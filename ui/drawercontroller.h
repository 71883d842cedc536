// The sidebar drawer controller of a window: which tool view (Object
// Explorer, inspector, reference, console) the drawer shows, and the
// requests that pick one, in the drawer or in a window of its own.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _drawercontroller {
  t_object d_ob;
  t_object *d_ownerview;      // the view it was made for
  t_object *d_explorerview;   // this window's Object Explorer view, closed with the controller
  t_object *d_consoleview;    // closed with the controller
  t_object *d_inspectorview;  // not closed by the controller
  t_object *d_referenceview;  // closed with the controller or when replaced
  t_object *d_activeview;     // the view shown in the drawer, attached to
  t_symbol *d_activeviewname;
} t_drawercontroller;

// What the controller asks of the tool windows above it, filled at start-up
// (unfilled: no such view is made).
typedef struct _qor_drawerhooks {
  void (*qorwindow_show)(void);
  t_object *(*qorwindow_makeview)(t_symbol *name);
  // Points an inspector at the boxes of a view; answers its controller.
  t_object *(*inspector_setup)(t_object *view, t_qor_int count, t_object **boxes, t_qor_int indrawer);
  t_object *(*inspector_vis)(t_object *inspector, t_qor_int edit);
  t_object *(*refbarwindow_makepatcherview)(t_object *window, t_qor_int flag);
} t_qor_drawerhooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setdrawerhooks(const t_qor_drawerhooks *hooks);

// Class "drawercontroller" in "nobox" (made with the view as its argument),
// and the drawer preferences.
QOR_API void drawercontroller_initclass(void);
QOR_API t_drawercontroller *drawercontroller_new(t_object *ownerview);
// Asks the owner view to show the view in its drawer.
QOR_API void drawercontroller_openview(t_drawercontroller *x, t_object *view);
QOR_API t_qor_int drawercontroller_shouldopenindrawer(t_qor_int flag);

QOR_END_C
