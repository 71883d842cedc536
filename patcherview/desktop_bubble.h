// A bubble on the desktop as a temporary window that takes neither clicks nor
// keys, its text in the given colour; without a display it stays off the desktop.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/bubble.h"

namespace qor_view {

template <typename B>
B *desktop_bubble(int fadeIn, int fadeOut, juce::Colour text = juce::Colours::white) {
  auto *b = new B;
  b->setFadeTimes(fadeIn, fadeOut);
  b->setTextColour(text);
  b->setInterceptsMouseClicks(false, false);
  b->setWantsKeyboardFocus(false);
  b->setAlwaysOnTop(true);
  if (qor_ui::MyBubbleMessageComponent::canShow())
    b->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                    juce::ComponentPeer::windowIgnoresKeyPresses);
  return b;
}

}  // namespace qor_view
