// A toolkit menu popped up at the mouse on the virtual screen and driven by
// keys: the chosen item's place in its own menu and its id, and nothing
// chosen when dismissed.
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "ui/window_utils.h"

namespace {

using namespace gui_test;

// The menu's window is up on the display, so keys typed now reach it.
bool menu_shown() {
  juce::Component *menu = juce::Component::getCurrentlyModalComponent();
  return menu && menu->isShowing() && menu->getPeer();
}

TEST(PopUpOnScreen, KeysChooseAnItemAndEscapeChoosesNothing) {
  FocusWindow focus;
  move_to({300, 300});
  juce::PopupMenu flat;
  flat.addItem(5, "Alpha");
  flat.addSeparator();
  flat.addItem(9, "Beta");
  // A submenu whose item shares an id with one outside it; the item holding
  // the submenu has an id of its own but only opens it.
  juce::PopupMenu inner;
  inner.addItem(21, "Deep");
  inner.addItem(5, "Again");
  juce::PopupMenu nested;
  nested.addItem(5, "Alpha");
  nested.addSeparator();
  nested.addSubMenu("More", inner, true, nullptr, false, 20);
  struct Case {
    const juce::PopupMenu &menu;
    const char *keys;
    t_qor_int index, command;
  } cases[] = {{flat, "key Up Return", 2, 9},
               {flat, "key Escape", 0, 0},
               {nested, "key Up Return Escape", 0, 0},
               {nested, "key Up Right Down Return", 1, 5}};
  for (const Case &c : cases) {
    t_qor_int inside = -1, index = -1, command = -1;
    int step = 0;
    Stepper stepper([&] {
      if (!menu_shown()) return true;
      if (step++ == 20) {  // let the menu settle before typing
        inside = cocoa_utils_insidenativepopup();
        xdotool(c.keys);
      }
      if (step > 400) juce::PopupMenu::dismissAllActiveMenus();
      return step <= 400;
    });
    cocoa_utils_popup(&c.menu, &focus, 0, 0, &index, &command);
    EXPECT_EQ(inside, 1) << c.keys;
    EXPECT_EQ(index, c.index) << c.keys;
    EXPECT_EQ(command, c.command) << c.keys;
    EXPECT_EQ(cocoa_utils_insidenativepopup(), 0);
  }
}

}  // namespace
