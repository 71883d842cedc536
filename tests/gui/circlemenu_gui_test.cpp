// The circular menu over a box on the virtual screen, driven by the real
// pointer: hovering a segment lights it and captions it, a click opens its
// menu, and sweeping on while the menu is open opens the next segment's.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "patcher_entry_json.h"
#include "patcher/ui_services.h"
#include "patcherview/circlemenu.h"
#include "settings/preferences.h"
#include "ui/jmenu.h"
#include "ui/jwind.h"
#include "window_view_fixture.h"

namespace {

void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

bool menu_shown() {
  juce::Component *menu = juce::Component::getCurrentlyModalComponent();
  return menu && menu->isShowing() && menu->getPeer();
}

// The first two segments' menus (the ones every box's menu bar holds), with
// one command each, filled once.
void fill_segment_menus() {
  static const bool filled = [] {
    jmenu_add(jmenu_lookup(gensym("customfilemenu")),
              jcommand_new(gensym("circlegui_a"), gensym("Alpha"), gensym("circlegui_nobody")));
    jmenu_add(jmenu_lookup(gensym("customeditmenu")),
              jcommand_new(gensym("circlegui_b"), gensym("Beta"), gensym("circlegui_nobody")));
    return true;
  }();
  ASSERT_TRUE(filled);
}

class CircleMenuOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    ASSERT_TRUE(gui_test::load_interface_files()) << QOR_TEST_INTERFACES;
    fill_segment_menus();
    preferences_setchar("buttonfirst", 0);
    preferences_setchar("bigwheel", 0);
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 0;
    a_ = test_json::objectbox(p_, "+ 1", "160,160,60,22", "a");
    ASSERT_TRUE(a_);
    v_ = gui_test::shown_window_view(p_, a_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    pump(100);
    gui_test::move_to_canvas(s_, 161, 171);
    ASSERT_TRUE(gui_test::run_until([&] { return s_->getCircleMenu() != nullptr; }));
    menu_ = s_->getCircleMenu();
  }
  void TearDown() override {
    juce::PopupMenu::dismissAllActiveMenus();
    pump(100);
    gui_test::xdotool("mouseup 1");
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  // A point of segment s on the ring: 13 pixels out from its centre, in the
  // middle of the segment.
  juce::Point<int> on_segment(int s) const {
    const juce::Point<int> c = menu_->getScreenBounds().getCentre();
    const double a = (s + 0.5) * juce::MathConstants<double>::pi / 3;
    return {c.x + (int)std::lround(13 * std::sin(a)), c.y - (int)std::lround(13 * std::cos(a))};
  }

  gui_test::FocusWindow focus_;
  t_jpatcher *p_ = nullptr;
  t_object *a_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
  juce::Component::SafePointer<CircleMenuComponent> menu_;
};

TEST_F(CircleMenuOnScreen, HoverLightsASegmentAndShowsItsCaption) {
  gui_test::move_to(on_segment(1));
  ASSERT_TRUE(gui_test::run_until([&] { return menu_ && menu_->getSegment() == 1; }));
  EXPECT_TRUE(menu_->isRingShown());
  EXPECT_FALSE(menu_->isMenuOpen());
  ASSERT_NE(menu_->getCaptionTitle(), nullptr);
  EXPECT_STREQ(menu_->getCaptionTitle(), "Edit");
  // Below the ring, centred on it, as wide as its bold title and a margin.
  const juce::Rectangle<int> ring = menu_->getScreenBounds(), caption = menu_->getCaptionBounds();
  const int cw = juce::Font("Arial", 12.5f, juce::Font::bold).getStringWidth("Edit") + 8;
  EXPECT_EQ(caption, juce::Rectangle<int>(ring.getX() + ring.getWidth() / 2 - cw / 2, ring.getBottom() + 3, cw, 18));
  gui_test::move_to(on_segment(0));
  ASSERT_TRUE(gui_test::run_until([&] { return menu_ && menu_->getSegment() == 0; }));
  ASSERT_NE(menu_->getCaptionTitle(), nullptr);
  EXPECT_STREQ(menu_->getCaptionTitle(), "File");
}

TEST_F(CircleMenuOnScreen, AClickOpensTheSegmentsMenuAndSweepingOpensTheNext) {
  gui_test::move_to(on_segment(0));
  ASSERT_TRUE(gui_test::run_until([&] { return menu_ && menu_->getSegment() == 0; }));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(gui_test::run_until([&] { return menu_ && menu_->isMenuOpen() && menu_shown(); }));
  EXPECT_EQ(menu_->getCaptionTitle(), nullptr) << "an open menu hides the caption";
  juce::Component::SafePointer<juce::Component> first(juce::Component::getCurrentlyModalComponent());
  // The menu's loop holds the pointer; the ring's timer follows it.
  gui_test::move_to(on_segment(1));
  ASSERT_TRUE(gui_test::run_until([&] {
    return menu_ && menu_->getSegment() == 1 && menu_->isMenuOpen() && menu_shown() &&
           first == nullptr;
  }));
  EXPECT_TRUE(menu_->isRingShown()) << "the first menu went, the second is open";
}

}  // namespace
