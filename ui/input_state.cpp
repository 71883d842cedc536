// Modifier keys and the mouse button from the toolkit: with a window on
// screen the toolkit asks the display, otherwise it answers the state its
// last events left.
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ui_services.h"

namespace {

juce::ModifierKeys now() { return juce::ModifierKeys::getCurrentModifiersRealtime(); }

}  // namespace

t_atom_long cocoa_utils_optiondown(void) { return now().isAltDown() ? 1 : 0; }
t_atom_long cocoa_utils_shiftdown(void) { return now().isShiftDown() ? 1 : 0; }
t_atom_long cocoa_utils_cmddown(void) { return now().isCommandDown() ? 1 : 0; }
// Ctrl is the command key here; its jobs as control key go to the right button.
t_atom_long cocoa_utils_ctrldown(void) { return 0; }
// The toolkit keeps no caps-lock state.
t_atom_long cocoa_utils_alphalockdown(void) { return 0; }
t_atom_long cocoa_utils_keydown(t_atom_long code) { return juce::KeyPress::isKeyCurrentlyDown((int)code) ? 1 : 0; }
// The period is asked for only while command is down.
t_atom_long cocoa_utils_cmdperioddown(void) { return cocoa_utils_cmddown() && cocoa_utils_keydown('.') ? 1 : 0; }
t_atom_long cocoa_utils_leftmousebuttondown(void) { return now().isLeftButtonDown() ? 1 : 0; }
