// The real pointer over the boxes of a view on the virtual screen: the box
// components' mouse listeners tell the patcher's box listeners where it goes,
// and in a locked view a box with "hinttrack" on shows its tip at once and
// takes it away when the pointer leaves.
#include <memory>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher_entry_json.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/tooltipwindow.h"
#include "patcher/ui_services.h"
#include "window_view_fixture.h"

namespace {

using qor_view::TrackingTooltipWindow;

// A box listener that records what it hears, repeated moves once.
std::vector<std::string> s_heard;
// Points at the box of the running test whose tip is tracked. It is compared with incoming boxes,
// not dereferenced, and SetUp sets it before the pointer reaches a box, or every line would read
// "other".
t_object *s_tracked = nullptr;

// Looks at the last line alone, so a run of equal moves collapses to one entry, while the same
// line is stored again once a different one has come between.
void hear(const char *what, t_object *box) {
  const std::string line = std::string(what) + (box == s_tracked ? " tracked" : " other");
  if (s_heard.empty() || s_heard.back() != line) s_heard.push_back(line);
}
template <const char *Name>
void listener_hears(t_object *, t_object *box) {
  hear(Name, box);
}
// Named arrays, because a string literal cannot be a template argument. Each one serves both as
// the method name registered with the class and as the text that is recorded.
constexpr char kEnter[] = "boxmouseenter", kMove[] = "boxmousemove", kLeave[] = "boxmouseleave";

// The class is built inside a static initialiser, so it is registered once although SetUp runs for
// both parameters. Each call still returns a new instance, which the caller must free.
t_object *new_box_listener() {
  static t_class *c = [] {
    t_class *k = class_new("boxlistener_gui", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_hears<kEnter>), kEnter, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_hears<kMove>), kMove, A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_hears<kLeave>), kLeave, A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return (t_object *)object_alloc(c);
}

class BoxListenersOnScreen : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    // Borrows a tooltip window that already exists. Otherwise own_tips_ holds a new one, and its
    // being non-null later tells TearDown to clear the shared pointer.
    if (!qor_view::sharedTooltipWindow()) {
      own_tips_ = std::make_unique<TrackingTooltipWindow>(nullptr, 700);
      qor_view::setSharedTooltipWindow(own_tips_.get());
    }
    tips_ = qor_view::sharedTooltipWindow();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = GetParam() ? 1 : 0;
    tracked_ = test_json::patcher_entry(p_,
                                        "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\","
                                        "\"hint\":\"tracked tip\",\"hinttrack\":1,\"patching_rect\":[40,40,120,22]}}",
                                        false);
    other_ = test_json::patcher_entry(p_,
                                      "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b\",\"text\":\"+ 2\","
                                      "\"patching_rect\":[40,140,120,22]}}",
                                      false);
    ASSERT_TRUE(tracked_ && other_);
    s_tracked = tracked_;
    s_heard.clear();
    listener_ = new_box_listener();
    jpatcher_addboxlistener(p_, listener_);
    gui_test::move_to({5, 5});
    v_ = gui_test::shown_window_view(p_, other_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
  }
  // The view goes before the patcher it shows, and the listener after the patcher it was added to.
  // The shared tooltip pointer is cleared here because own_tips_ is destroyed with the fixture,
  // after this returns.
  void TearDown() override {
    if (tips_) tips_->stopTracking();
    if (v_) object_free(v_);
    if (p_) object_free(p_);
    if (listener_) object_free(listener_);
    if (own_tips_) qor_view::setSharedTooltipWindow(nullptr);
  }
  // Whether the line comes after those already checked.
  bool heard(const std::string &line) {
    // Searches again on each poll, since lines arrive while run_until waits. A hit at index 3 sets
    // checked_ to 4, so the next expected line must come later; lines skipped on the way are
    // ignored, and a miss leaves checked_ as it was.
    size_t at = checked_;
    const bool found = gui_test::run_until([&] {
      for (at = checked_; at < s_heard.size(); at++)
        if (s_heard[at] == line) return true;
      return false;
    });
    if (found) checked_ = at + 1;
    return found;
  }

  std::unique_ptr<TrackingTooltipWindow> own_tips_;
  TrackingTooltipWindow *tips_ = nullptr;
  t_jpatcher *p_ = nullptr;
  t_object *tracked_ = nullptr, *other_ = nullptr, *listener_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
  size_t checked_ = 0;
};

TEST_P(BoxListenersOnScreen, ThePointerIsHeardOverEachBoxAndATrackedTipShowsAtOnceInALockedView) {
  const bool locked = GetParam();
  ASSERT_EQ(s_->getLocked(), locked);
  // Box a covers x 40 to 160 and y 40 to 62 on the canvas, so (60, 50) is inside it. Box b lies
  // 100 lower, and (300, 300) is outside both.
  gui_test::move_to_canvas(s_, 60, 50);
  EXPECT_TRUE(heard("boxmouseenter tracked"));
  gui_test::move_to_canvas(s_, 70, 52);
  EXPECT_TRUE(heard("boxmousemove tracked"));
  if (locked) {
    EXPECT_TRUE(gui_test::run_until([&] { return tips_->isVisible(); }));
    EXPECT_TRUE(tips_->getTracking());
    EXPECT_EQ(tips_->getTrackedTip(), "tracked tip");
  } else {
    EXPECT_FALSE(tips_->getTracking());
    EXPECT_EQ(tips_->getTrackedTip(), "");
  }
  gui_test::move_to_canvas(s_, 60, 150);
  for (const char *line : {"boxmouseleave tracked", "boxmouseenter other"}) EXPECT_TRUE(heard(line)) << line;
  gui_test::move_to_canvas(s_, 70, 152);
  EXPECT_TRUE(heard("boxmousemove other"));
  // Box b has no "hinttrack", so entering it starts no tracking, and these two checks hold for the
  // locked and the unlocked view alike.
  EXPECT_FALSE(tips_->getTracking());
  EXPECT_FALSE(tips_->isVisible());
  gui_test::move_to_canvas(s_, 300, 300);
  EXPECT_TRUE(heard("boxmouseleave other"));
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, BoxListenersOnScreen, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Locked" : "Unlocked"; });

}  // namespace
