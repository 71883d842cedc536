// The least of the clipboard kinds: the system clipboard's plain text. The
// clipboard object that tells patcher texts and pictures apart is not built.
#include "patcher/clipboard.h"

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

t_atom_long jclipboard_datatypes(void) {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display || !juce::MessageManager::getInstanceWithoutCreating()) return 0;
  return juce::SystemClipboard::getTextFromClipboard().isNotEmpty() ? JCLIPBOARD_TEXT : 0;
}
