// GUI tests: the toolkit started on this thread, which runs its messages
// while menus and windows are shown.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/window_manager_atoms.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  window_manager_atoms_intern();
  juce::ScopedJuceInitialiser_GUI toolkit;
  return RUN_ALL_TESTS();
}
