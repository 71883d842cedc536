// The least of the drawing API's helpers that the kernel calls.
#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/graphics_services.h"

namespace {
double s_scrollmultiplier = 1.0;
double s_display[4] = {0, 0, 1280, 1024};
}  // namespace

void sketch_init(void) {}  // no OpenGL sketch class yet

void jgraphics_setscrollmultiplier(double factor) { s_scrollmultiplier = factor; }

void jmouse_setposition_global(double x, double y) {
  const char *display = getenv("DISPLAY");
  if (!display || !*display) return;  // no pointer without a display
  juce::Desktop::setMousePosition(juce::Point<int>((int)x, (int)y));
}

t_qor_err jmonitor_getdisplayrect(t_atom_long, t_atom_long, double *rect) {
  if (!rect) return QOR_ERR_GENERIC;
  for (int i = 0; i < 4; i++) rect[i] = s_display[i];
  return QOR_ERR_NONE;
}

void jmonitor_setdisplayrect(t_atom_long, const double *rect) {
  if (rect)
    for (int i = 0; i < 4; i++) s_display[i] = rect[i];
}
