// The toolkit side of desktop windows, monitors and views (C++).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jdesktop.h"

// Whether a display is there to put windows on.
bool jdesktop_has_display();
// A view's screen point for a canvas point (its "canvastoscreen" message);
// false without a view.
bool jdesktop_canvastoscreen(t_object *view, double cx, double cy, int *sx, int *sy);
// The toolkit's standard cursor of a cursor type, and that cursor.
juce::MouseCursor::StandardCursorType jmouse_standardcursor(t_qor_int type);
juce::MouseCursor jmouse_cursor_for_type(t_qor_int type);
// rect_positionrect with the monitor rectangle given.
void rect_positionrect_inside(const t_rect *reference, double px, double py, t_rect *r, t_qor_int flags,
                              t_qor_int offset, const t_rect &monitor);
