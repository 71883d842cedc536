// What the inspector controller's class and its window code share.
#pragma once

#include "toolwindows/jinspector.h"

// Places the tab box, the search field and the inspector in the window.
void inspectorcontroller_relayout(t_inspectorcontroller *x);
// The notices of the controller's boxes, patcher, views and the application.
t_qor_err inspectorcontroller_windownotice(t_inspectorcontroller *x, t_symbol *msg, void *sender, void *data);
// Attaches to the application receiver to hear the active window change.
void inspectorcontroller_attachapp(t_inspectorcontroller *x);
// Frees the window patcher and its boxes and leaves the sidebar table.
void inspectorcontroller_forget(t_inspectorcontroller *x);
// Keeps the data view's column widths for the next inspector.
void inspectorcontroller_savewidths(t_inspectorcontroller *x);
// The show-attribute-names flag.
t_qor_int inspectorcontroller_showattrs(void);
void inspectorcontroller_setshowattrs(t_qor_int on);
