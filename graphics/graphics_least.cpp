// The least of the drawing API's helpers that the kernel calls.
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/graphics_services.h"

namespace {
double s_scrollmultiplier = 1.0;
}


// The toolkit has no wheel multiplier to set: the factor is kept only.
void jgraphics_setscrollmultiplier(double factor) { s_scrollmultiplier = factor; }
