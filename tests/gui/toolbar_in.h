// Finds the toolbar a window's components hold.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/patchertoolbar.h"

namespace gui_test {

// The toolbar inside a component, or null.
inline PatcherToolbarComponent *toolbar_in(juce::Component *c) {
  if (!c) return nullptr;
  if (auto *t = dynamic_cast<PatcherToolbarComponent *>(c)) return t;
  for (juce::Component *child : c->getChildren())
    if (PatcherToolbarComponent *t = toolbar_in(child)) return t;
  return nullptr;
}

}  // namespace gui_test
