// GUI tests: the toolkit started on this thread, which runs its messages
// while menus and windows are shown.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/window_manager_atoms.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  window_manager_atoms_intern();
  juce::ScopedJuceInitialiser_GUI toolkit;
  const int failed = RUN_ALL_TESTS();
  // As the application does at quit: no fade's window outlives the display.
  juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
  return failed;
}
