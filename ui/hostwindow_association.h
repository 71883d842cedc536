// A window shown as the child of another window of the program: the window
// manager keeps it over its parent (X11 WM_TRANSIENT_FOR).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes the child's native window a transient of the parent's top-level
// window; false when either has no native window.
bool AssociateWithParent(juce::Component *child, juce::Component *parent);
// Removes that link; false when the child has no native window.
bool DisassociateFromParent(juce::Component *child);
