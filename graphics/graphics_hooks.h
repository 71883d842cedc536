// What the drawing API asks of the floors above: every window following the
// native text rendering switch, the menu bar hearing which pop-up item is
// highlighted, the boxes that drawing front ends draw in or place menus
// at, and the scroll bars the skin lays out. The application fills the table
// at start-up; unfilled, no window is told, no item is heard, no box redraws,
// a box has no place in a view, nothing is under the pointer and no viewport
// gets overlay bars but the patcher view's.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _qor_graphicshooks {
  // Switches every window's rendering engine to match native text rendering.
  void (*setrenderingengine)(t_qor_int native);
  // A pop-up menu item of that id is drawn highlighted.
  void (*menu_itemhighlighted)(int id);
  // The box draws again.
  void (*box_redraw)(t_object *box);
  // The box's rectangle in a view: 0 with *r set.
  t_qor_err (*box_rect_for_view)(t_object *box, t_object *view, t_rect *r);
  // The box under the pointer, else the patcher whose canvas is there, or null.
  t_object *(*object_under_mouse)(void);
  // A toolkit scroll bar laid its thumb out (the bar's component).
  void (*scrollbar_laidout)(void *scrollbar);
} t_qor_graphicshooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setgraphicshooks(const t_qor_graphicshooks *hooks);
QOR_API const t_qor_graphicshooks *qor_graphicshooks(void);

void graphicshook_box_redraw(t_object *box);
t_qor_err graphicshook_box_rect_for_view(t_object *box, t_object *view, t_rect *r);

QOR_END_C
