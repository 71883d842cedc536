// Whether the user is resizing a window by hand, told by the window's bounds
// constrainer at the start and end of a resize.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

bool qor_isusersizing(juce::Component *window);
void qor_setusersizing(juce::Component *window, bool on);
