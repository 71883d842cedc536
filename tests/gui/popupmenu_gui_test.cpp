// A style-1 menu shown on the virtual screen and driven by xdotool: the item
// chosen, 0 when dismissed, each highlighted item and then none reported to
// the callback, the shown size equal to the estimate, and the other windows
// keeping their own colours meanwhile.
#include <string>
#include <vector>

#include "graphics/jpopupmenu_juce.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "screen_pixel.h"

namespace {

using namespace gui_test;

struct Seen {
  std::string text;
  t_qor_int id;
  bool hasComponent;
};
std::vector<Seen> s_seen;

void on_item(void *, const char *text, t_qor_int id, t_qor_int, t_qor_int, t_qor_int, void *component) {
  s_seen.push_back({text, id, component != nullptr});
}

class PopupMenuOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(juce::Process::isForegroundProcess());
    menu_ = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu_, 1, 14, 0);
    jpopupmenu_additem(menu_, 1, "Alpha", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(menu_, 2, "Beta", nullptr, 1, 0, nullptr);
    jpopupmenu_additem(menu_, 3, "Gamma (off)", nullptr, 0, 1, nullptr);
    jpopupmenu_setitemcallback(on_item, this);
    s_seen.clear();
    move_to({1000, 900});  // away from where the menu opens
  }
  void TearDown() override {
    jpopupmenu_setitemcallback(nullptr, nullptr);
    jpopupmenu_destroy(menu_);
  }

  // The screen centre of item i of the shown menu window.
  static juce::Point<int> item_centre(juce::Component *window, int i) {
    return window->getChildComponent(i)->getScreenBounds().getCentre();
  }

  t_jpopupmenu *menu_ = nullptr;
  FocusWindow focus_;
};

TEST_F(PopupMenuOnScreen, HighlightsAreReportedAndTheChosenIdAnswered) {
  t_qor_int ew = 0, eh = 0;
  jpopupmenu_estimatesize(menu_, &ew, &eh);
  juce::Rectangle<int> shown;
  int step = 0;
  juce::uint32 since = 0;
  std::string failure;
  Stepper stepper([&] {
    juce::Component *w = shown_window();
    if (!w) return true;  // not open yet
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (since == 0) since = now;
    if (now - since > 10000) {
      failure = "timed out at step " + std::to_string(step);
      jpopupmenu_closeall();
      return false;
    }
    auto seen = [&](size_t n, const char *text) { return s_seen.size() >= n && s_seen[n - 1].text == text; };
    switch (step) {
      case 0:
        shown = w->getBounds();
        move_to(item_centre(w, 0));
        step = 1;
        break;
      case 1:
        if (seen(1, "Alpha")) {
          move_to(item_centre(w, 1));
          step = 2;
        }
        break;
      case 2:
        if (seen(2, "Beta")) {
          move_to(item_centre(w, 2));  // disabled: never highlighted
          step = 3;
        }
        break;
      case 3:
        if (seen(3, "")) {
          move_to(item_centre(w, 1));
          step = 4;
        }
        break;
      case 4:
        if (seen(4, "Beta")) {
          xdotool("mousedown 1 sleep 0.15 mouseup 1");
          step = 5;
          since = now;  // a click lost on a loaded machine is made again
        }
        break;
      case 5:
        if (now - since > 2000) {
          move_to(item_centre(w, 1));
          xdotool("mousedown 1 sleep 0.15 mouseup 1");
          since = now;
        }
        break;
      default:
        break;
    }
    return true;
  });
  const t_qor_int chosen = jpopupmenu_popup(menu_, 200, 150, 0);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(chosen, 2);
  ASSERT_GE(s_seen.size(), 4u);
  EXPECT_EQ(s_seen[0].id, 1);
  EXPECT_TRUE(s_seen[0].hasComponent);
  EXPECT_EQ(s_seen[1].id, 2);
  EXPECT_EQ(s_seen[2].id, 0);
  EXPECT_FALSE(s_seen[2].hasComponent);
  EXPECT_EQ(shown.getWidth(), ew);
  EXPECT_EQ(shown.getHeight(), eh);
  EXPECT_EQ(shown.getPosition(), juce::Point<int>(200, 151));  // below the 1 x 1 area
}

TEST_F(PopupMenuOnScreen, ClickOutsideDismissesWithZero) {
  int clicks = 0;
  juce::uint32 since = 0;
  Stepper stepper([&] {
    if (!shown_window()) return true;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (since == 0) since = now;
    if (now - since > 10000) {
      jpopupmenu_closeall();
      return false;
    }
    // A click on another window of the application (one on another
    // program's window takes the focus away, which closes menus too);
    // again when a loaded machine lost it.
    if (now - since >= (juce::uint32)(clicks * 2000)) {
      move_to(focus_.getScreenBounds().getCentre());
      xdotool("mousedown 1 sleep 0.15 mouseup 1");
      clicks++;
    }
    return true;
  });
  EXPECT_EQ(jpopupmenu_popup(menu_, 300, 300, 1), 0);
  EXPECT_GE(clicks, 1);
  EXPECT_LT(juce::Time::getMillisecondCounter() - since, 10000u);  // dismissed by a click, not the guard
}

// A menu bar paints with the default look's menu fill; the open menu's own
// dark look must not become everyone's, and stays the menu's.
TEST_F(PopupMenuOnScreen, AnotherWindowsMenuBarKeepsItsColourWhileTheMenuIsOpen) {
  struct Titles : juce::MenuBarModel {
    juce::StringArray getMenuBarNames() override { return {"File"}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String &) override { return {}; }
    void menuItemSelected(int, int) override {}
  } titles;
  juce::MenuBarComponent bar(&titles);
  bar.addToDesktop(0);
  bar.setBounds(100, 100, 300, 24);
  bar.setVisible(true);
  ASSERT_TRUE(run_until([&] { return bar.isShowing(); }));
  const juce::Point<int> at(350, 112);  // right of the title
  run_until([] { return false; }, 200);
  const juce::Colour before = screen_pixel(at);
  ASSERT_FALSE(near_colour(before, juce::Colour(76, 76, 76), 8)) << "the bar already has the menu's fill";
  juce::Colour during, menuFill;
  int ticks = 0, shownTicks = 0;
  Stepper stepper([&] {
    if (++ticks > 500) {
      jpopupmenu_closeall();
      return false;
    }
    juce::Component *shown = shown_window(&bar);
    if (!shown || ++shownTicks < 10) return true;  // shown, and time for repaints
    during = screen_pixel(at);
    const juce::Rectangle<int> first = shown->getChildComponent(0)->getScreenBounds();
    menuFill = screen_pixel({first.getRight() - 4, first.getCentreY()});  // right of the item's text
    jpopupmenu_closeall();
    return false;
  });
  jpopupmenu_popup(menu_, 500, 500, 0);
  EXPECT_GE(shownTicks, 10);
  EXPECT_TRUE(near_colour(during, before)) << during.toDisplayString(false) << " was " << before.toDisplayString(false);
  EXPECT_TRUE(near_colour(menuFill, juce::Colour(76, 76, 76), 8))
      << "the menu itself keeps its dark fill: " << menuFill.toDisplayString(false);
  bar.removeFromDesktop();
}

}  // namespace
