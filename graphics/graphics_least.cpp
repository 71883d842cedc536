// The least of the drawing API's helpers that the kernel calls.
#include <stdlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/atom.h"
#include "core/attr.h"
#include "graphics/graphics_services.h"

namespace {
double s_scrollmultiplier = 1.0;
}

void sketch_init(void) {}  // no OpenGL sketch class yet

t_max_err jgraphics_attr_setrgba(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
  if (!x || !attr || ac < 1 || !av) return MAX_ERR_INVALID_PTR;
  t_atom_long offset = attr_offset_getoffset(attr);
  if (offset <= 0) return MAX_ERR_GENERIC;
  double *rgba = (double *)((char *)x + offset);
  const double defaults[4] = {0.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 4; ++i) rgba[i] = i < ac ? atom_getfloat(av + i) : defaults[i];
  return MAX_ERR_NONE;
}

void jgraphics_setscrollmultiplier(double factor) { s_scrollmultiplier = factor; }

void jmouse_setposition_global(double x, double y) {
  const char *display = getenv("DISPLAY");
  if (!display || !*display) return;  // no pointer without a display
  juce::Desktop::setMousePosition(juce::Point<int>((int)x, (int)y));
}

t_jrgba jrgba_from_juce_color(const juce::Colour &colour) {
  return {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha()};
}
