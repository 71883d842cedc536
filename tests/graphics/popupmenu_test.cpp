// Pop-up menus without a display: the standard style and its metrics, the
// size estimate, placement to the left of a point, and what a menu does when
// it cannot be shown.
#include <gtest/gtest.h>

#include "core/console_capture.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_private.h"
#include "graphics/jpopupmenu_juce.h"
#include "kernel_fixture.h"

namespace {

using juce::PopupMenu;

// Tests pop-up menus without opening one: their look, their size estimate, their placement and the
// value a popup call returns. Menu creates a menu and destroys it at the end of the test. Styling
// or colouring a menu gives it a look of its own, which the tests read for colours, font and item
// sizes. With no display a popup call returns 0, unless a chooser is installed to answer in place
// of the user.
struct Menu {
  t_jpopupmenu *m = jpopupmenu_create();
  ~Menu() { jpopupmenu_destroy(m); }
};

// The expected colours go through the same conversion from doubles, so rounding to bytes cannot
// make them differ.
juce::Colour colour_of(double r, double g, double b) { return juce_color_from_doubles(r, g, b, 1); }

TEST(PopupMenu, StandardStyleIsDarkWithABoldFont) {
  Menu menu;
  console_capture::console_lines();
  jpopupmenu_setstandardstyle(menu.m, 1, 0, 0);
  ASSERT_TRUE(menu.m->look);
  // The reference is used again after the second style call, so this relies on an unknown style
  // keeping the same look.
  JPopupMenuLookAndFeel &look = *menu.m->look;
  EXPECT_EQ(look.findColour(0x1000700), colour_of(0.3, 0.3, 0.3));
  EXPECT_EQ(look.findColour(0x1000600), colour_of(0.88, 0.88, 0.88));
  EXPECT_EQ(look.findColour(0x1000900), colour_of(0.4, 0.4, 0.4));
  EXPECT_EQ(look.findColour(0x1000800), colour_of(1, 1, 1));
  EXPECT_TRUE(look.getPopupMenuFont().isBold());
  // The expected height comes from a font made at 10.5, the size used when 0 is passed, instead of
  // a number written here.
  t_jfont *expected = jfont_create("Arial", 0, 1, 10.5);
  EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), expected->font.getHeight());
  jfont_destroy(expected);
  EXPECT_EQ(look.menuItemHeightFactor, 1.5);  // no left margin given

  jpopupmenu_setstandardstyle(menu.m, 2, 12, 0);
  // The whole list is compared, so this message must be the only one since the console was emptied
  // at the start.
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{"no menu style 2 defined"});
  EXPECT_EQ(look.findColour(0x1000700), colour_of(0.3, 0.3, 0.3));  // unchanged
}

TEST(PopupMenu, LeftMarginMakesItemsTallerWithATickColumnThatWide) {
  Menu menu;
  jpopupmenu_setstandardstyle(menu.m, 1, 12, 20);
  JPopupMenuLookAndFeel &look = *menu.m->look;
  // Any factor other than this one would mean the margin was not seen: without a margin the style
  // uses 1.5.
  EXPECT_EQ(look.menuItemHeightFactor, 1.4);
  EXPECT_EQ(look.menuLeftMargin, 20);
  int w = 0, h = 0;
  look.getIdealPopupMenuItemSize("Copy", false, 0, w, h);
  const juce::Font font = look.getPopupMenuFont();
  EXPECT_EQ(h, juce::roundToInt(font.getHeight() * 1.4));
  // The margin of 20 counts twice, giving 40 beside the text.
  EXPECT_EQ(w, font.getStringWidth("Copy") + 40);
}

TEST(PopupMenu, OwnLookColoursAndHeaderColour) {
  Menu menu;
  // A new menu has no look; the header colour below is the first thing to need one.
  EXPECT_FALSE(menu.m->look);
  const t_jrgba header = {1, 0, 0, 1};
  jpopupmenu_setheadercolor(menu.m, &header);
  ASSERT_TRUE(menu.m->look);
  EXPECT_EQ(menu.m->look->findColour(0x1000601), juce::Colour(0xffff0000));
  // The four colours all differ, so a swapped pair of arguments would show in the checks below.
  jpopupmenu_setcolors(menu.m, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 1, 1, 1});
  EXPECT_EQ(menu.m->look->findColour(0x1000600), juce::Colour(0xff0000ff));
  EXPECT_EQ(menu.m->look->findColour(0x1000700), juce::Colour(0xff00ff00));
  EXPECT_EQ(menu.m->look->findColour(0x1000800), juce::Colour(0xffffff00));
  EXPECT_EQ(menu.m->look->findColour(0x1000900), juce::Colour(0xff00ffff));
}

TEST(PopupMenu, EstimateIsTheSumOfTheLooksIdealItemSizes) {
  Menu menu;
  jpopupmenu_setstandardstyle(menu.m, 1, 12, 0);
  jpopupmenu_additem(menu.m, 1, "Open", nullptr, 0, 0, nullptr);
  jpopupmenu_additem(menu.m, 2, "A rather longer item", nullptr, 1, 0, nullptr);
  jpopupmenu_addseperator(menu.m);
  jpopupmenu_additem(menu.m, 3, "Gone", nullptr, 0, 1, nullptr);
  JPopupMenuLookAndFeel &look = *menu.m->look;
  int w1, h1, w2, h2, ws, hs;
  look.getIdealPopupMenuItemSize("Open", false, 0, w1, h1);
  look.getIdealPopupMenuItemSize("A rather longer item", false, 0, w2, h2);
  // A separator is measured with empty text and the flag set to true, and has a height of its own.
  look.getIdealPopupMenuItemSize({}, true, 0, ws, hs);
  const int border = look.getPopupMenuBorderSize();
  t_qor_int w = 0, h = 0;
  jpopupmenu_estimatesize(menu.m, &w, &h);
  // The widest item decides the width, and the border is added on both sides.
  EXPECT_EQ(w, w2 + 2 * border);
  // The three text items share one font and so one height, the last one included although its
  // flags differ.
  EXPECT_EQ(h, 3 * h1 + hs + 2 * border);
  jpopupmenu_clear(menu.m);
  jpopupmenu_estimatesize(menu.m, &w, &h);
  // With the items gone only the two borders are left.
  EXPECT_EQ(h, 2 * border);
}

TEST(PopupMenu, LeftOfPointEndsAtThePointCentredOnIt) {
  // Shown below this area, a 120 x 61 menu has its top-left at (380, 270).
  const juce::Rectangle<int> area = jpopupmenu_leftofpt_area(120, 61, 500, 300);
  // The menu's right edge meets the point: 500 - 120 = 380. Half of 61 rounds down to 30, so its
  // top is 300 - 30 = 270. The area is 15 high and has to end there, so it starts at 255.
  EXPECT_EQ(area, juce::Rectangle<int>(380, 255, 60, 15));
  EXPECT_EQ(area.getBottom(), 270);
}

TEST(PopupMenu, WithoutItemsOrDisplayNothingIsChosen) {
  Menu menu;
  EXPECT_EQ(jpopupmenu_popup(menu.m, 10, 10, 0), 0);
  jpopupmenu_additem(menu.m, 5, "Five", nullptr, 0, 0, nullptr);
  EXPECT_EQ(jpopupmenu_popup_nearbox(menu.m, nullptr, nullptr, 0), 0);
  // The toolkit's menu is handed out as a pointer to the member itself, so changes made through it
  // reach this menu.
  EXPECT_EQ(jpopupmenu_getjucemenu(menu.m), &menu.m->menu);
  EXPECT_EQ(menu.m->menu.getNumItems(), 1);
  EXPECT_EQ(jpopupmenu_destroy(nullptr), 0);
  t_jpopupmenu *styled = jpopupmenu_create();
  jpopupmenu_setstandardstyle(styled, 1, 0, 0);
  EXPECT_EQ(jpopupmenu_destroy(styled), 0);
  jpopupmenu_setitemtooltip(nullptr, "nothing");
}

// What the chooser saw and answers.
struct Chooser {
  t_jpopupmenu *seen = nullptr;
  // The -1 marks that no default item has been passed in yet.
  t_qor_int defitem = -1, answer = 0;
  // A static function is needed because the chooser is installed as a plain function and a
  // pointer, which comes back here as arg.
  static t_qor_int choose(void *arg, t_jpopupmenu *menu, t_qor_int defitem) {
    auto *c = (Chooser *)arg;
    c->seen = menu;
    c->defitem = defitem;
    return c->answer;
  }
};

TEST(PopupMenu, AChooserPicksTheItemOfEveryShownMenuUntilCleared) {
  Menu menu;
  Chooser chooser;
  chooser.answer = 7;
  // The chooser is set for all menus, not for this one. It points to a local variable, so it has
  // to be cleared before the test ends.
  jpopupmenu_setchooser(&Chooser::choose, &chooser);
  EXPECT_EQ(jpopupmenu_popup(menu.m, 10, 10, 0), 0) << "an empty menu is never shown";
  EXPECT_EQ(chooser.seen, nullptr);
  jpopupmenu_additem(menu.m, 7, "Seven", nullptr, 0, 0, nullptr);
  // The default item 3 is only passed on to the chooser; the result is the chooser's answer, 7.
  EXPECT_EQ(jpopupmenu_popup(menu.m, 10, 10, 3), 7);
  EXPECT_EQ(chooser.seen, menu.m);
  EXPECT_EQ(chooser.defitem, 3);
  EXPECT_EQ(jpopupmenu_popup_belowrect(menu.m, 0, 0, 20, 20, 0), 7);
  EXPECT_EQ(jpopupmenu_popup_leftofpt(menu.m, 50, 50, 0, 1), 7);
  jpopupmenu_setchooser(nullptr, nullptr);
  EXPECT_EQ(jpopupmenu_popup(menu.m, 10, 10, 0), 0) << "headless again";
}

TEST(PopupMenu, SubmenusCopyTheirItems) {
  Menu menu, sub;
  jpopupmenu_additem(sub.m, 7, "Seven", nullptr, 0, 0, nullptr);
  jpopupmenu_addsubmenu(menu.m, "More", sub.m, 0);
  jpopupmenu_addheader(menu.m, "Section");
  // The submenu is emptied after it was added, so the one item found below must be a copy.
  jpopupmenu_clear(sub.m);
  PopupMenu::MenuItemIterator it(menu.m->menu);
  // Items come in the order they were added, the submenu first and then the header, and next has
  // to succeed before getItem is used.
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.getItem().subMenu);
  EXPECT_EQ(it.getItem().subMenu->getNumItems(), 1);
  ASSERT_TRUE(it.next());
  EXPECT_TRUE(it.getItem().isSectionHeader);
}

}  // namespace
