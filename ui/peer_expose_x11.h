// Exposures of a desktop window heard beside the toolkit: the server sends
// each client that asks an expose event when part of the window is uncovered,
// whatever else its own event handling does.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_ui {

// From now on `exposed` runs on the message thread after the component's
// window was exposed; one function for every window watched. False without
// a window or a display.
bool watchPeerExposures(juce::Component &c, void (*exposed)());

}  // namespace qor_ui
