// Menu trees shown on the toolkit: item ids, state and key presses in bar
// menus and pop-ups, the update before a bar menu shows, and choosing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "graphics/qor_lookandfeel.h"
#include "ui/qor_menumodel.h"
#include "heard_menu_model.h"

namespace {

// Checks how a menu tree built with the jm calls comes out as JUCE menus, through QorMenuModel for
// a bar and jm_jucemenu for a pop-up. The fixture binds an object of a small test class to the
// symbol qor, its command's target, so update and choose messages land in two static lists the
// tests read. The last test paints items through the look and reads what the activated bar model
// heard.
struct updater {
  t_object ob;
};
std::vector<t_jm *> s_updated;
std::vector<t_qor_int> s_chosen;

void updater_updatemenu(updater *, t_jm *menu) {
  s_updated.push_back(menu);
  // Renaming item 1 here proves the order: the shown menu can read "Updated" instead of "New" only
  // if this ran before the items were converted.
  jm_settext(menu, 1, "Updated");
}
void updater_choose(updater *, t_qor_int id) { s_chosen.push_back(id); }

t_class *updater_class() {
  static t_class *c = [] {
    t_class *k = class_new("menumodeltest_qor", nullptr, nullptr, sizeof(updater), nullptr, 0);
    class_addmethod(k, QOR_METHOD(updater_updatemenu), "updatemenu", A_CANT, 0);
    // The message has the same name as the command made in SetUp, so choosing that command arrives
    // here with its id.
    class_addmethod(k, QOR_METHOD(updater_choose), "menumodeltest_new", A_INT, 0);
    return k;
  }();
  return c;
}

// The items are copied out, so the result stays usable after a temporary menu passed in is gone.
std::vector<juce::PopupMenu::Item> items_of(const juce::PopupMenu &m) {
  std::vector<juce::PopupMenu::Item> out;
  for (juce::PopupMenu::MenuItemIterator it(m); it.next();) out.push_back(it.getItem());
  return out;
}

class MenuModel : public ::testing::Test {
 protected:
  void SetUp() override {
    s_updated.clear();
    s_chosen.clear();
    saved = gensym("qor")->s_thing;
    qor = (t_object *)object_alloc(updater_class());
    gensym("qor")->s_thing = qor;
    command = jcommand_new(gensym("menumodeltest_new"), gensym("New"), gensym("qor"));
    jmenu_parseshortcut("shift n", &command->keys);
    menu = jm_new("File");
    // Item positions count from 1 and include the separator: the command is 1, the separator 2,
    // "Plain" 3 and "More" 4.
    jmenu_add(menu, command);
    jm_appendseparator(menu);
    jm_appenditem(menu, "Plain");
    jm_checkitem(menu, 3, 1);
    sub = jm_new("More");
    jm_appenditem(sub, "Inner");
    jm_assignsubmenu(menu, jm_appenditem(menu, "More"), sub);
    bar = jmenubar_new(gensym("menumodeltest_bar"));
    jmenubar_addmenu(bar, menu, 0);
  }
  void TearDown() override {
    // The symbol gets its old object back before qor is freed, so it never points at freed memory.
    gensym("qor")->s_thing = saved;
    object_free(bar);
    object_free(menu);
    object_free(sub);
    object_free(command);
    object_free(qor);
  }
  t_object *saved = nullptr, *qor = nullptr;
  t_jcommand *command = nullptr;
  t_jm *menu = nullptr, *sub = nullptr;
  t_jmenubar *bar = nullptr;
};

TEST_F(MenuModel, BarMenusShowKeyPressesAndPopupsDoNot) {
  QorMenuModel model(bar);
  EXPECT_EQ(model.getMenuBarNames(), juce::StringArray("File"));
  const auto shown = items_of(model.getMenuForIndex(0, "File"));
  ASSERT_EQ(s_updated, std::vector<t_jm *>{menu});
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Updated");
  EXPECT_EQ(shown[0].itemID, (int)command->id);
  // The shortcut text named only shift and n; the command modifier is expected on top of it.
  const juce::KeyPress ctrl_shift_n('n', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'n');
  EXPECT_EQ(shown[0].shortcutKeyDescription, ctrl_shift_n.getTextDescriptionWithIcons());
  EXPECT_TRUE(shown[1].isSeparator);
  EXPECT_EQ(shown[2].text, "Plain");
  EXPECT_TRUE(shown[2].isTicked);
  EXPECT_GE(shown[2].itemID, kQorMenuFreeIds);  // no command: an id of its own
  ASSERT_NE(shown[3].subMenu, nullptr);
  EXPECT_EQ(items_of(*shown[3].subMenu)[0].text, "Inner");

  const QorPopupMenu built = jm_jucemenu(menu, true);
  EXPECT_EQ(built.callerData, (void *)menu);
  const auto popup = items_of(built);
  EXPECT_TRUE(popup[0].shortcutKeyDescription.isEmpty());
  EXPECT_EQ(jm_jucemenu(nullptr, false).callerData, nullptr);
  EXPECT_TRUE(model.getMenuForIndex(5, "").getNumItems() == 0);
}

TEST_F(MenuModel, ChoosingAnItemRunsItsCommandWithItsId) {
  QorMenuModel model(bar);
  model.menuItemSelected((int)command->id, 0);
  EXPECT_EQ(s_chosen, std::vector<t_qor_int>{command->id});
  // Item 1 of the menu is element 0 of the JUCE list.
  jm_setitem(menu, 1, 0);
  EXPECT_FALSE(items_of(jm_jucemenu(menu, false))[0].isEnabled);
}

// Paints one item the way an open menu window does.
void paint_item(QorLookAndFeel &look, int id, bool highlighted) {
  juce::Image image(juce::Image::ARGB, 120, 20, true);
  juce::Graphics g(image);
  juce::PopupMenu::Item item("Item");
  item.itemID = id;
  look.drawPopupMenuItemWithOptions(g, {0, 0, 120, 20}, highlighted, item, juce::PopupMenu::Options());
}

TEST_F(MenuModel, TheOpenBarHearsEachNewlyHighlightedItemOnce) {
  QorLookAndFeel look;
  HeardModel model(bar), other(bar);
  model.getMenuForIndex(1, "");
  paint_item(look, 4400, true);  // no bar menu open: nobody hears
  model.handleMenuBarActivate(true);
  // Only a highlighted item with a nonzero id that differs from the last one heard counts: 4400 is
  // heard, its repeat, the unhighlighted 4401 and id 0 are not, then 4401 and 4400 are heard
  // again.
  const struct {
    int id;
    bool highlighted;
  } paints[] = {{4400, true}, {4400, true}, {4401, false}, {0, true}, {4401, true}, {4400, true}};
  for (const auto &p : paints) paint_item(look, p.id, p.highlighted);
  model.handleMenuBarActivate(false);
  paint_item(look, 4402, true);
  EXPECT_EQ(model.heard, (std::vector<std::string>{"4400@1", "4401@1", "4400@1", "closed"}));
  EXPECT_TRUE(other.heard.empty());
  // A model freed while its bar is open is forgotten.
  {
    HeardModel gone(bar);
    gone.handleMenuBarActivate(true);
  }
  paint_item(look, 4403, true);
}

}  // namespace
