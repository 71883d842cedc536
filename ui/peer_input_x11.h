// A desktop window that the pointer passes through to whatever lies below
// (the toolkit only stops handling its clicks).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_ui {

// Gives the component's window an empty input area; false without one.
bool setPeerTransparentToPointer(juce::Component &c);
// Maps or unmaps the component's window behind the toolkit's back: the
// toolkit takes a visible desktop window for one that covers the windows
// below in its own hit tests, pointer passing through or not.
void showPeerOutsideToolkit(juce::Component &c, bool show);

}  // namespace qor_ui
