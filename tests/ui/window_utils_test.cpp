// Copies of toolkit menus, the pop-up without a display, and texts handed
// out from the kernel allocator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "ui/window_utils.h"

namespace {

// One line per item: kind, text, id, enabled, ticked; submenus indented.
void describe(const juce::PopupMenu &menu, const std::string &indent, std::vector<std::string> &out) {
  // The iterator is told not to descend, so the recursion below visits submenus itself and can
  // indent their lines by two spaces.
  for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();) {
    const juce::PopupMenu::Item &i = it.getItem();
    // Separators and headers are tested first, so "sub" means an item with a submenu that is
    // neither of those.
    std::string kind = i.isSeparator ? "sep" : i.isSectionHeader ? "header" : i.subMenu ? "sub" : "item";
    out.push_back(indent + kind + " '" + i.text.toStdString() + "' " + std::to_string(i.itemID) +
                  (i.isEnabled ? " on" : " off") + (i.isTicked ? " ticked" : "") +
                  (i.shortcutKeyDescription.isEmpty() ? "" : " key"));
    if (i.subMenu) describe(*i.subMenu, indent + "  ", out);
  }
}

TEST(MenuCopy, KeepsItemsIdsAndStatesAndCutsNamesAtTheEndMark) {
  juce::PopupMenu inner;
  // This end mark is in capitals and the others are in small letters; the expected 'Deep' shows
  // that case makes no difference.
  inner.addItem(21, "Deep<END>hidden", true, true);
  juce::PopupMenu menu;
  menu.addItem(juce::PopupMenu::Item("Open<end>  Ctrl+O").setID(1).setTicked(true));
  menu.addItem(2, "Close", false);
  menu.addSeparator();
  menu.addSectionHeader("Recent<end>x");
  juce::PopupMenu::Item shortcut("Copy");
  shortcut.itemID = 3;
  // The expected line for Copy has no " key" at its end, so the copied item must not carry the
  // shortcut description.
  shortcut.shortcutKeyDescription = "Ctrl+C";
  menu.addItem(std::move(shortcut));
  menu.addSubMenu("More<end>tail", inner, true, nullptr, false, 20);

  // The caller owns the returned menu, and the unique_ptr deletes it even when an assertion ends
  // the test early.
  std::unique_ptr<juce::PopupMenu> copy(cocoa_utils_convert_juce_to_nsmenu(&menu));
  ASSERT_TRUE(copy);
  std::vector<std::string> lines;
  describe(*copy, "", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"item 'Open' 1 on ticked", "item 'Close' 2 off", "sep '' 0 on",
                                             "header 'Recent' 0 on", "item 'Copy' 3 on", "sub 'More' 20 on",
                                             "  item 'Deep' 21 on ticked"}));
  // The copy is the caller's: the source menu is untouched.
  std::vector<std::string> source;
  describe(menu, "", source);
  EXPECT_EQ(source.front(), "item 'Open<end>  Ctrl+O' 1 on ticked");

  // A null source gives an empty menu, not a null pointer.
  std::unique_ptr<juce::PopupMenu> empty(cocoa_utils_convert_juce_to_nsmenu(nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getNumItems(), 0);
}

TEST(PopUp, WithoutADisplayChoosesNothingAndDoesNotWait) {
  const char *display = getenv("DISPLAY");
  // The value is copied before unsetenv, because the pointer from getenv may not stay valid once
  // the environment changes.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  juce::PopupMenu menu;
  menu.addItem(7, "Seven");
  // Both places start at 99, so the zeros below prove that the call wrote them.
  t_qor_int index = 99, command = 99;
  cocoa_utils_popup(&menu, nullptr, 10, 10, &index, &command);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(command, 0);
  EXPECT_EQ(cocoa_utils_insidenativepopup(), 0);
  cocoa_utils_popup(nullptr, nullptr, 0, 0, nullptr, nullptr);  // no menu, no out places
  // DISPLAY comes back if it was set, even to an empty string, so later tests in this process see
  // the same environment.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(WindowOrder, WithoutWindowsEveryAnswerIsNone) {
  EXPECT_EQ(cocoa_utils_topwindow(), nullptr);
  EXPECT_EQ(cocoa_utils_bottomwindow(), nullptr);
  EXPECT_EQ(cocoa_utils_prevwindow(nullptr), nullptr);
  EXPECT_EQ(cocoa_utils_nextwindow(nullptr), nullptr);
  juce::Component loose;  // in no window
  EXPECT_EQ(cocoa_utils_prevwindow(&loose), nullptr);
  EXPECT_EQ(cocoa_utils_nextwindow(&loose), nullptr);
  // These calls return nothing that is checked; the test asks that a component without a window
  // passes through them without a crash.
  cocoa_utils_zoom(&loose);
  cocoa_utils_setmodified(&loose, 1);
  cocoa_utils_setproxyicon(&loose, "/tmp/x");
  cocoa_utils_miniaturizeall();
  EXPECT_EQ(cocoa_utils_getscrollbarpreference(), 1);
}

TEST(NativeText, IsAZeroEndedUtf8CopyTheCallerFrees) {
  struct Case {
    juce::String text;
    std::string utf8;
  } cases[] = {{"", ""}, {"plain", "plain"}, {juce::String::fromUTF8("gr\xc3\xbc\xc3\x9f"), "gr\xc3\xbc\xc3\x9f"}};
  for (const Case &c : cases) {
    char *out = nullptr;
    cocoa_utils_nstoc(&c.text, &out);
    // Even an empty text comes back as an allocated block, which has to be released with
    // sysmem_freeptr.
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out), c.utf8);
    sysmem_freeptr(out);
  }
  char *out = nullptr;
  cocoa_utils_nstoc(nullptr, &out);
  ASSERT_TRUE(out);
  EXPECT_STREQ(out, "");
  sysmem_freeptr(out);
  cocoa_utils_nstoc(nullptr, nullptr);
}

}  // namespace
