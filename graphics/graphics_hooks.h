// What the drawing API asks of the window layer: every window following the
// native text rendering switch, and the menu bar hearing which pop-up item
// is highlighted. The application fills the table at start-up; unfilled,
// no window is told and no item is heard.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qor_graphicshooks {
  // Switches every window's rendering engine to match native text rendering.
  void (*setrenderingengine)(t_qor_int native);
  // A pop-up menu item of that id is drawn highlighted.
  void (*menu_itemhighlighted)(int id);
} t_qor_graphicshooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setgraphicshooks(const t_qor_graphicshooks *hooks);
QOR_API const t_qor_graphicshooks *qor_graphicshooks(void);

QOR_END_C
