// Modifier keys and the mouse button: the toolkit's state as its events
// leave it, joined with the bits the window layer or a test has fed in. The
// queries read no display, so the scheduler may poll them at any rate.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "core/runtime/inputstate.h"
#include "patcher/ui_services.h"

namespace {

std::atomic<t_qor_int> s_fed{0};

bool fed(t_qor_int bit) { return (s_fed.load(std::memory_order_relaxed) & bit) != 0; }
juce::ModifierKeys events() { return juce::ModifierKeys::currentModifiers; }

}  // namespace

void cocoa_utils_setinputstate(t_qor_int bits) { s_fed.store(bits, std::memory_order_relaxed); }
t_qor_int cocoa_utils_getinputstate(void) { return s_fed.load(std::memory_order_relaxed); }

t_qor_int cocoa_utils_optiondown(void) { return fed(QOR_KEYBIT_OPTION) || events().isAltDown() ? 1 : 0; }
t_qor_int cocoa_utils_shiftdown(void) { return fed(QOR_KEYBIT_SHIFT) || events().isShiftDown() ? 1 : 0; }
t_qor_int cocoa_utils_cmddown(void) { return fed(QOR_KEYBIT_COMMAND) || events().isCommandDown() ? 1 : 0; }
// Ctrl is the command key here; its jobs as control key go to the right button.
t_qor_int cocoa_utils_ctrldown(void) { return 0; }
// The toolkit keeps no caps-lock state.
t_qor_int cocoa_utils_alphalockdown(void) { return fed(QOR_KEYBIT_ALPHALOCK) ? 1 : 0; }
t_qor_int cocoa_utils_keydown(t_qor_int code) {
  if (code == '.' && fed(QOR_INPUT_PERIOD)) return 1;
  return juce::MessageManager::getInstanceWithoutCreating() && juce::KeyPress::isKeyCurrentlyDown((int)code) ? 1 : 0;
}
// The period is asked for only while command is down.
t_qor_int cocoa_utils_cmdperioddown(void) { return cocoa_utils_cmddown() && cocoa_utils_keydown('.') ? 1 : 0; }
t_qor_int cocoa_utils_leftmousebuttondown(void) {
  if (fed(QOR_INPUT_LEFTBUTTON)) return 1;
  return juce::MessageManager::getInstanceWithoutCreating() &&
                 juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown()
             ? 1
             : 0;
}
