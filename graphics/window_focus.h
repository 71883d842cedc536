// The keyboard focus given back to the window in front once a menu or a
// window above it goes: with no window manager nobody else gives it back, and
// keys then reach no window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_graphics {

// On the message thread, later: when no window holds the keyboard focus, the
// window of the focused component, else the front showing top-level window
// other than the one going (only compared, so it may be gone), takes it.
void refocusFrontWindowLater(const void *going = nullptr);

}  // namespace qor_graphics
