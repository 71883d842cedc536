// The circle track box on the virtual screen, driven by the real pointer:
// the "Modify" segment captions itself, a click opens its menu, and moving
// onto "Messages" while it is open closes it and opens that one next.
#include "app/startup/patcher_api_init.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "ui/circletrack.h"
#include "window_view_fixture.h"

namespace {

// The predicate stays false, so this handles messages for the full time given.
void pump(int ms) {
  gui_test::run_until([] { return false; }, ms);
}

// An open popup menu is the current modal component; requiring a peer as well makes sure that it
// really has a window on screen.
bool menu_shown() {
  juce::Component *menu = juce::Component::getCurrentlyModalComponent();
  return menu && menu->isShowing() && menu->getPeer();
}

class CircleTrackOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    circletrack_initclass();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    x_ = (t_circletrack *)newobject_sprintf(&p_->p_ob, "@qorclass circletrack @patching_rect 100 100 100 80");
    ASSERT_TRUE(x_);
    v_ = gui_test::shown_window_view(p_, &x_->t_box.b_ob);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    pump(100);
  }
  // Menus are dismissed and the button released before anything is freed, so that no menu is left
  // open over a box that is going away.
  void TearDown() override {
    juce::PopupMenu::dismissAllActiveMenus();
    gui_test::xdotool("mouseup 1");
    pump(50);
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }

  gui_test::FocusWindow focus_;
  t_jpatcher *p_ = nullptr;
  t_circletrack *x_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(CircleTrackOnScreen, SweepingFromAnOpenMenuOpensTheNextSegmentsMenu) {
  // The box covers (100, 100) to (200, 180), which puts its centre at (150, 140).
  gui_test::move_to_canvas(s_, 130, 140);  // left of the centre (150, 140): "Modify"
  ASSERT_TRUE(gui_test::run_until([&] { return x_->t_segment == 4; }));
  EXPECT_TRUE(x_->t_hover);
  EXPECT_TRUE(circlecaption_isvisible(x_->t_caption));
  EXPECT_STREQ(circlecaption_title(x_->t_caption), "Modify");
  int step = 0, opened = 0;
  juce::Component::SafePointer<juce::Component> first;
  // Set up before the click, because the menu's own loop may hold control from then on. The
  // variable opened goes from 0 to 1 when the first menu shows, and to 2 when that menu is
  // destroyed and another shows for segment 5. Returning false ends the stepping.
  gui_test::Stepper stepper([&] {
    ++step;
    if (x_->t_menu && menu_shown()) {
      if (opened == 0) {
        first = juce::Component::getCurrentlyModalComponent();
        opened = 1;
        gui_test::move_to_canvas(s_, 150, 103);  // above: "Messages"
      } else if (first == nullptr && x_->t_segment == 5) {
        opened = 2;
        juce::PopupMenu::dismissAllActiveMenus();
        return false;
      }
    } else if (opened == 1 && !x_->t_menu && x_->t_reopen) {
      // Shifts by one pixel, since a pointer that stays still sends no move and the pending reopen
      // waits for one.
      gui_test::move_to_canvas(s_, 151, 104);  // the next move after the menu closed
    }
    // Gives up after 300 steps and closes the menus, so a menu that does not come fails the test
    // instead of hanging it.
    if (step > 300) {
      juce::PopupMenu::dismissAllActiveMenus();
      return false;
    }
    return true;
  });
  gui_test::xdotool("click 1");
  EXPECT_TRUE(gui_test::run_until([&] { return opened == 2 || step > 300; }, 8000));
  EXPECT_EQ(opened, 2) << "the Modify menu opened, then the Messages menu";
  // Waits for the menu call to unwind after the dismissal; the popup depth must then be back at 0.
  EXPECT_TRUE(gui_test::run_until([&] { return x_->t_menu == nullptr; }));
  EXPECT_EQ(x_->t_segment, 5);
  EXPECT_EQ(x_->t_popupdepth, 0);
}

}  // namespace
