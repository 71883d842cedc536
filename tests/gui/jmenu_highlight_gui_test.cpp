// A bar menu opened on the virtual screen: moving the pointer through its
// items tells the model each highlighted command once, and closing it says so.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "graphics/qor_lookandfeel.h"
#include "ui/qor_menumodel.h"
#include "heard_menu_model.h"

namespace {

using namespace gui_test;

// Both tests drive a QorMenuBar with xdotool pointer and key events and read the outcome from a
// HeardModel laid over a hand-built t_jmenubar. An open menu is recognised as JUCE's currently
// modal component. The first test feeds its input from a Stepper while run_until waits for the
// final "closed"; the second waits after a click or key before going on. In both, the model and
// the components live in an inner block, so they are gone before the bar, menus and commands below
// it are freed.
TEST(MenuBarHighlight, ThePointerOverItemsTellsEachOnceAndClosingSaysSo) {
  QorLookAndFeel look;
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  t_jcommand *a = jcommand_new(gensym("jmenuhighlight_a"), gensym("Alpha"), gensym("jmenuhighlight_none"));
  t_jcommand *b = jcommand_new(gensym("jmenuhighlight_b"), gensym("Beta"), gensym("jmenuhighlight_none"));
  t_jm *file = jm_new("File"), *edit = jm_new("Edit");
  jmenu_add(file, a);
  jm_appendseparator(file);
  jmenu_add(file, b);
  jmenu_add(edit, a);
  t_jmenubar *bar = jmenubar_new(gensym("jmenuhighlight_bar"));
  jmenubar_addmenu(bar, file, 0);
  jmenubar_addmenu(bar, edit, 0);
  // Items count from 1, so item 1 of File is Alpha. Its expected id comes from the menu item and
  // Beta's from the command itself.
  const std::string first = std::to_string(jm_item(file, 1)->cmdid), second = std::to_string(b->id);
  {
    HeardModel model(bar);
    FocusWindow focus;
    juce::Component window;
    QorMenuBar menuBar(&model);
    window.addAndMakeVisible(menuBar);
    window.addToDesktop(0);
    window.setBounds(100, 100, 300, 200);
    menuBar.setBounds(0, 0, 300, 24);
    window.setVisible(true);
    move_to({900, 700});  // the pointer highlights nothing
    ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
    // The pointer onto Alpha, within Alpha, onto Beta, back to Alpha; then Escape.
    auto centre_of_item = [](int n) -> juce::Point<int> {
      // Looked up again at each step, since the modal component exists only while the menu is
      // open.
      juce::Component *menu = juce::Component::getCurrentlyModalComponent();
      std::vector<juce::Component *> rows;
      for (int i = 0; menu && i < menu->getNumChildComponents(); ++i)
        if (menu->getChildComponent(i)->getHeight() > 0) rows.push_back(menu->getChildComponent(i));
      // Sorted from top to bottom, so the separator counts as a row: 0 is Alpha, 1 the separator,
      // 2 Beta.
      std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->getY() < b->getY(); });
      // With no menu open, or too few rows, the answer is the point (0, 0) instead of a read past
      // the end.
      return n < (int)rows.size() ? rows[(size_t)n]->getScreenBounds().getCentre() : juce::Point<int>{};
    };
    // The steps work out their coordinates when they run, not here, where no menu is open yet.
    std::vector<std::function<void()>> steps = {
        [&] { move_to(centre_of_item(0)); },
        [&] { move_to(centre_of_item(0) + juce::Point<int>(3, 1)); },  // within the same item
        [&] { move_to(centre_of_item(2)); },
        [&] { move_to(centre_of_item(0)); },
        [&] { xdotool("key Escape"); },
    };
    menuBar.showMenu(0);
    size_t done = 0;
    int step = 0;
    // An Escape lost on a loaded machine is sent again while the menu stays open.
    Stepper stepper([&] {
      const bool open = juce::Component::getCurrentlyModalComponent() != nullptr;
      // One step on a 25th call, and only with the menu open: the five steps can run at calls 25,
      // 50, 75, 100 and 125 at the earliest, and a turn that finds no menu uses up no step.
      if (++step % 25 == 0 && open) {
        if (done < steps.size()) steps[done++]();
        else xdotool("key Escape");
      }
      // Goes on until the steps are used up and the menu has closed; the limit of 600 calls ends
      // it if the menu stays open.
      return (done < steps.size() || open) && step < 600;
    });
    EXPECT_TRUE(run_until([&] { return !model.heard.empty() && model.heard.back() == "closed"; }, 8000));
    // Five steps give four entries, because the move within Alpha adds none.
    EXPECT_EQ(model.heard, (std::vector<std::string>{first + "@0", second + "@0", first + "@0", "closed"}));
    window.removeFromDesktop();
  }
  // The default look is a plain pointer to the local look, so it is reset before look goes out of
  // scope.
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  object_free(bar);
  object_free(file);
  object_free(edit);
  object_free(a);
  object_free(b);
}

// A title without items opens nothing; the bar keeps opening the others, by
// the pointer and by the arrow keys, which pass over the empty title.
TEST(MenuBarEmptyTitle, AClickOnATitleWithoutItemsLeavesTheOtherTitlesOpening) {
  QorLookAndFeel look;
  juce::LookAndFeel::setDefaultLookAndFeel(&look);
  t_jcommand *a = jcommand_new(gensym("jmenuempty_a"), gensym("Alpha"), gensym("jmenuempty_none"));
  t_jm *file = jm_new("File"), *edit = jm_new("Edit"), *window = jm_new("Window");
  jmenu_add(file, a);
  jmenu_add(window, a);
  t_jmenubar *bar = jmenubar_new(gensym("jmenuempty_bar"));
  jmenubar_addmenu(bar, file, 0);
  jmenubar_addmenu(bar, edit, 0);
  jmenubar_addmenu(bar, window, 0);
  {
    HeardModel model(bar);
    FocusWindow focus;
    juce::Component holder;
    QorMenuBar menuBar(&model);
    holder.addAndMakeVisible(menuBar);
    holder.addToDesktop(0);
    holder.setBounds(100, 100, 300, 200);
    menuBar.setBounds(0, 0, 300, 24);
    holder.setVisible(true);
    ASSERT_TRUE(run_until([&] { return holder.isShowing(); }));
    // Fixes the title numbers used below: 0 File, 1 Edit, 2 Window.
    ASSERT_EQ(model.getMenuBarNames().joinIntoString(" ").toStdString(), "File Edit Window");
    auto click_title = [&](int n) {
      // The bar's child n is taken as title n, so the click lands in the middle of that title.
      const juce::Point<int> p = menuBar.getChildComponent(n)->getScreenBounds().getCentre();
      char args[64];
      snprintf(args, sizeof args, "mousemove %d %d click 1", p.x, p.y);
      xdotool(args);
    };
    auto open_menu = [] { return juce::Component::getCurrentlyModalComponent(); };
    auto close_menu = [&] {
      xdotool("key Escape");
      return run_until([&] { return !open_menu(); }, 3000);
    };
    click_title(1);
    // The condition can't come true, so this simply lets 300 pass, giving a menu time to appear
    // before the check that none did.
    run_until([] { return false; }, 300);
    EXPECT_EQ(open_menu(), nullptr) << "the empty title opened something";
    for (int title : {0, 2}) {
      click_title(title);
      EXPECT_TRUE(run_until([&] { return open_menu() != nullptr; }, 3000)) << "title " << title << " did not open";
      EXPECT_EQ(model.shownIndex(), title);
      // The menu must be gone before the next title is clicked, or the open menu could take that
      // click.
      ASSERT_TRUE(close_menu());
    }
    // Right from File skips Edit and opens Window.
    click_title(0);
    ASSERT_TRUE(run_until([&] { return open_menu() != nullptr; }, 3000));
    xdotool("key Right");
    // The index must go from 0 to 2 with a menu open; the index alone would not show that Window
    // really opened.
    EXPECT_TRUE(run_until([&] { return model.shownIndex() == 2 && open_menu() != nullptr; }, 3000));
    EXPECT_TRUE(close_menu());
    holder.removeFromDesktop();
  }
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  object_free(bar);
  object_free(file);
  object_free(edit);
  object_free(window);
  object_free(a);
}

}  // namespace
