// The interface box bundles in a locked window on the virtual screen: a real
// click on a textbutton tells "mousedown" and "mouseup" and toggles it, keys
// typed into a clicked searchentry tell "searchtext", and a comment draws
// its text.
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_typed.h"
#include "docs/docs_fixture.h"
#include "docs/notice_client.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "window_view_fixture.h"

namespace {

using docs_test::NoticeClient;

// Shows one locked patcher with three boxes and drives them with real pointer and key events. The
// two input tests attach a notice client to a box, act on it, wait until enough notices were heard
// and then compare the whole list, so both order and content count. The drawing test reads pixels
// from a snapshot instead.
class ExternalsOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jpatcher_api_init(); }
  void SetUp() override {
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 1;
    button_ = newobject_sprintf(&p_->p_ob, "@qorclass textbutton @patching_rect 20 20 100 24 @mode 1 @text Off "
                                           "@texton On");
    // With this option the box tells its text at each key, which the typing test counts on.
    entry_ = newobject_sprintf(&p_->p_ob, "@qorclass searchentry @patching_rect 20 60 160 22 @output_on_keypress 1 "
                                          "@emptytext Search");
    comment_ = newobject_sprintf(&p_->p_ob, "@qorclass comment @patching_rect 20 100 200 20 @fontname Arial "
                                            "@fontsize 14 @text \"MMMM WWWW\"");
    ASSERT_TRUE(button_ && entry_ && comment_);
    v_ = gui_test::shown_window_view(p_, comment_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp, so either pointer may still be null. The
    // view is freed before its patcher.
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  void click(t_object *box) {
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    // Aims at the middle of the box in canvas units: for the button at 20, 20 sized 100 by 24 that
    // is 70, 32.
    gui_test::move_to_canvas(s_, r.x + r.width / 2, r.y + r.height / 2);
    gui_test::xdotool("click 1");
  }

  docs_test::ExternalsOnThePath path_;
  t_jpatcher *p_ = nullptr;
  t_object *button_ = nullptr, *entry_ = nullptr, *comment_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(ExternalsOnScreen, AClickOnATextButtonTellsPressAndReleaseAndToggles) {
  NoticeClient *client = docs_test::new_notice_client(button_);
  click(button_);
  // One click gives three notices, so the second click is waited for as six in all.
  ASSERT_TRUE(gui_test::run_until([&] { return client->heard.size() >= 3; }));
  EXPECT_EQ(client->heard, (std::vector<std::string>{"mousedown", "state 1", "mouseup"}));
  click(button_);
  ASSERT_TRUE(gui_test::run_until([&] { return client->heard.size() >= 6; }));
  // The first click took the state from 0 to 1, and the second brings it back.
  EXPECT_EQ(object_attr_getlong(button_, gensym("state")), 0);
  docs_test::free_notice_client(client);
}

TEST_F(ExternalsOnScreen, KeysTypedIntoASearchEntryTellItsText) {
  NoticeClient *client = docs_test::new_notice_client(entry_);
  click(entry_);
  // Lets the click be handled, so that the entry takes the keys typed next.
  gui_test::run_until([] { return false; }, 200);
  gui_test::xdotool("type abc");
  ASSERT_TRUE(gui_test::run_until([&] { return client->heard.size() >= 3; }));
  gui_test::xdotool("key BackSpace");
  ASSERT_TRUE(gui_test::run_until([&] { return client->heard.size() >= 4; }));
  // Three letters and one BackSpace give four notices, each with the whole text so far and not
  // just the key.
  EXPECT_EQ(client->heard, (std::vector<std::string>{"searchtext a", "searchtext ab", "searchtext abc",
                                                     "searchtext ab"}));
  docs_test::free_notice_client(client);
}

TEST_F(ExternalsOnScreen, ACommentDrawsItsTextInTheBox) {
  auto *c = s_->boxComponentFromBox(comment_);
  ASSERT_TRUE(c);
  gui_test::run_until([] { return false; }, 200);
  const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds());
  int dark = 0;
  // Counts pixels darker than 0.3 in brightness; more than 60 means letters were drawn, without
  // depending on their exact shapes.
  for (int y = 0; y < shot.getHeight(); ++y)
    for (int x = 0; x < shot.getWidth(); ++x)
      if (shot.getPixelAt(x, y).getBrightness() < 0.3f) ++dark;
  EXPECT_GT(dark, 60) << "the letters";
}

}  // namespace
