// The least of the drawing API's helpers that the kernel calls.
#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/graphics_services.h"

namespace {
double s_scrollmultiplier = 1.0;
}

void sketch_init(void) {}  // no OpenGL sketch class yet

void jgraphics_setscrollmultiplier(double factor) { s_scrollmultiplier = factor; }

void jmouse_setposition_global(double x, double y) {
  const char *display = getenv("DISPLAY");
  if (!display || !*display) return;  // no pointer without a display
  juce::Desktop::setMousePosition(juce::Point<int>((int)x, (int)y));
}
