// A patcher window's sidebar buttons and tab action menu on the virtual
// screen: the sidebar's "Inspector" button shows the inspector in the
// sidebar, and the tab menu's "Close" closes the window and its "Qor Window"
// opens the Qor Window.
#include <gtest/gtest.h>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "graphics/jpopupmenu.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_operations.h"
#include "toolwindows/jqorwindow.h"
#include "ui/drawercontroller.h"
#include "ui/patcherframe.h"
#include "window_view_fixture.h"

namespace {

using gui_test::run_until;

// The button of that text inside c, or null.
juce::Button *button_named(juce::Component *c, const char *text) {
  if (!c) return nullptr;
  if (auto *b = dynamic_cast<juce::Button *>(c); b && b->getName() == text) return b;
  for (juce::Component *child : c->getChildren())
    if (juce::Button *b = button_named(child, text)) return b;
  return nullptr;
}

class ViewMenusOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
  }
  void SetUp() override {
    ASSERT_TRUE(gui_test::load_interface_files());
    patcher_ = (t_jpatcher *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    view_ = gui_test::new_view(patcher_, "jwind");
    ASSERT_NE(view_, nullptr);
    object_method(view_, gensym("vis"));
    ASSERT_TRUE(run_until([&] { return patcherview_get_visible((t_object *)view_) != 0; }));
    frame_ = (PatcherFrameComponent *)view_->v_framecomponent;
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override {
    jpopupmenu_setchooser(nullptr, nullptr);
    if (open_) {
      object_free(view_);
      object_free(patcher_);
    }
  }
  // Chooses the line of that id in the view's tab action menu.
  void choose_in_tab_menu(t_qor_int id) {
    jpopupmenu_setchooser(+[](void *arg, t_jpopupmenu *, t_qor_int) -> t_qor_int { return *(t_qor_int *)arg; },
                          &id);
    object_method(view_, gensym("tabmenu"), (void *)"?", (void *)(intptr_t)100, (void *)(intptr_t)100);
    jpopupmenu_setchooser(nullptr, nullptr);
  }
  t_jpatcher *patcher_ = nullptr;
  t_patcherview *view_ = nullptr;
  PatcherFrameComponent *frame_ = nullptr;
  bool open_ = true;  // false once the test closed the window and its patcher
};

TEST_F(ViewMenusOnScreen, TheSidebarsInspectorButtonShowsTheInspectorThere) {
  patcherview_openpatcherdrawer(view_);
  ASSERT_TRUE(run_until([&] { return frame_->isDrawerOpen() && button_named(frame_, "Inspector"); }));
  button_named(frame_, "Inspector")->triggerClick();
  auto *controller = (t_drawercontroller *)view_->v_drawercontroller;
  EXPECT_TRUE(run_until([&] { return controller->d_inspectorview != nullptr; }));
  EXPECT_TRUE(frame_->isDrawerOpen());
}

// The menu's lines: "Close", a separator, "Qor Window".
TEST_F(ViewMenusOnScreen, TheTabMenusCloseClosesTheWindow) {
  juce::Component::SafePointer<juce::Component> window(frame_->getTopLevelComponent());
  ASSERT_NE(window.getComponent(), nullptr);
  choose_in_tab_menu(1);
  open_ = !run_until([&] { return window == nullptr || !window->isShowing(); });
  EXPECT_FALSE(open_);
}

TEST_F(ViewMenusOnScreen, TheTabMenusQorWindowOpensTheQorWindow) {
  choose_in_tab_menu(3);
  EXPECT_TRUE(run_until([] { return gui_test::window_named("Qor") != nullptr; }));
  jqorwindow_shutdown();
}

}  // namespace
