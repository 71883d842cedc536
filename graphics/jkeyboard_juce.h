// Key presses and modifier keys of the toolkit in the program's codes (C++).
// The toolkit carries neither caps lock nor key repeat: caps lock travels in
// the toolkit's modifier flags as QOR_JUCE_CAPSLOCK_FLAG, which
// qor_juce_modifiers_with_capslock adds from the display, and a key press's
// repeat comes from QorKeyRepeat.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jkeyboard.h"

// A flag bit the toolkit leaves unused.
constexpr int QOR_JUCE_CAPSLOCK_FLAG = 128;

QOR_API juce::ModifierKeys qor_juce_modifiers_with_capslock(juce::ModifierKeys mods);
QOR_API t_qor_int qor_modifiers_from_juce_modifier_keys(juce::ModifierKeys mods, t_qor_int repeat);
// From the low eight bits; caps lock and repeat are dropped.
QOR_API juce::ModifierKeys juce_modifiers_from_qor_modifiers(t_qor_int bits);
QOR_API t_qor_int qor_character_from_juce_keypress(const juce::KeyPress &key);

// Tells automatic repeats from new presses: a press of the key that is
// already down, with no release in between, is a repeat.
class QorKeyRepeat {
 public:
  // Call from keyPressed; answers whether this press repeats.
  bool pressed(const juce::KeyPress &key) {
    const bool repeat = down_ != 0 && key.getKeyCode() == down_;
    down_ = key.getKeyCode();
    return repeat;
  }
  // Call from keyStateChanged with the toolkit's isKeyDown.
  void stateChanged(bool anyKeyDown) {
    if (!anyKeyDown || !juce::KeyPress::isKeyCurrentlyDown(down_)) down_ = 0;
  }

 private:
  int down_ = 0;
};
