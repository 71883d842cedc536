// A toolkit menu popped up at the mouse on the virtual screen and driven by
// keys: the chosen item's place in its own menu and its id, and nothing
// chosen when dismissed.
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "ui/window_utils.h"

namespace {

using namespace gui_test;

bool menu_shown() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

TEST(PopUpOnScreen, KeysChooseAnItemAndEscapeChoosesNothing) {
  FocusWindow focus;
  move_to({300, 300});
  juce::PopupMenu menu;
  menu.addItem(5, "Alpha");
  menu.addSeparator();
  menu.addItem(9, "Beta");
  struct Case {
    const char *keys;
    t_atom_long index, command;
  } cases[] = {{"key Up Return", 2, 9}, {"key Escape", 0, 0}};
  for (const Case &c : cases) {
    t_atom_long inside = -1, index = -1, command = -1;
    int step = 0;
    Stepper stepper([&] {
      if (!menu_shown()) return true;
      if (step++ == 5) {  // let the menu settle before typing
        inside = cocoa_utils_insidenativepopup();
        xdotool(c.keys);
      }
      if (step > 400) juce::PopupMenu::dismissAllActiveMenus();
      return step <= 400;
    });
    cocoa_utils_popup(&menu, &focus, 0, 0, &index, &command);
    EXPECT_EQ(inside, 1) << c.keys;
    EXPECT_EQ(index, c.index) << c.keys;
    EXPECT_EQ(command, c.command) << c.keys;
    EXPECT_EQ(cocoa_utils_insidenativepopup(), 0);
  }
}

}  // namespace
