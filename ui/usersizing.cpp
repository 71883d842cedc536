/*
 * Keeps the flag as a property of the window component itself; an unset flag or a null window
 * reads as false.
 */
#include "ui/usersizing.h"

namespace {
const juce::Identifier kUserSizing("qor_usersizing");
}

bool qor_isusersizing(juce::Component *window) {
  return window && (bool)window->getProperties().getWithDefault(kUserSizing, false);
}

void qor_setusersizing(juce::Component *window, bool on) {
  if (window) window->getProperties().set(kUserSizing, on);
}
