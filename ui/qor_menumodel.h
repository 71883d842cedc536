// Menus on the toolkit: a menu tree as a juce::PopupMenu, and the menu-bar
// model the windows show in their bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/jmenu.h"

// The toolkit key press of a shortcut: a plain key always takes the command
// modifier, a function key does not; an invalid key press for none.
juce::KeyPress jmenu_shortcut_keypress(const t_jmenu_shortcut &s);

// Item ids of toolkit entries whose item has no command.
constexpr int kQorMenuFreeIds = 3000;

// The menu's items as a toolkit menu: commands carry their ids; in a bar menu
// they also show their key presses (forPopup false).
juce::PopupMenu jm_jucemenu(t_jm *menu, bool forPopup);

class QorMenuModel : public juce::MenuBarModel {
 public:
  explicit QorMenuModel(t_jmenubar *bar) : bar_(bar) {}

  juce::StringArray getMenuBarNames() override;
  // Asks the qor receiver to update the menu for the active window first.
  juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
  void menuItemSelected(int id, int index) override;

 private:
  t_jmenubar *bar_;
};
