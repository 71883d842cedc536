// The close road over real patcher views in windows, with unsaved edits made
// through the subpatcher's editing controller.
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcherview/patcherview.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"

namespace {

// The save prompt shows Save, Cancel, Don't Save: these are their places.
constexpr t_qor_int kShownSave = 1, kShownCancel = 2, kShownDontSave = 3;

// The texts of the prompts in the order they came. The responder pairs entry n here with entry n
// of the answers, so both lists start empty for each test.
std::vector<std::string> s_prompts;
std::vector<t_qor_int> s_answers;

// Gives each prompt the next answer. The text is stored first, so the list's size is this prompt's
// number counted from 1: with one answer set, the first prompt reads s_answers[0], while a second
// finds 2 > 1 and is cancelled. A prompt the test did not expect thus cancels instead of
// discarding edits.
t_qor_int answer_in_turn(const char *text, const char *, const char *, const char *) {
  s_prompts.push_back(text);
  if (s_prompts.size() > s_answers.size()) return kShownCancel;
  return s_answers[s_prompts.size() - 1];
}

class CloseRoadOnViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jwind_initclass();
  }
  void SetUp() override {
    s_prompts.clear();
    s_answers.clear();
    cocoa_utils_setalertresponder(answer_in_turn);
    top_ = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(top_);
    object_attr_setsym(top_, gensym("title"), gensym("main"));
    // The text "p inner" makes the new box hold a patcher of its own, which becomes the subpatcher
    // under test; the class check below confirms it.
    t_object *box = newobject_sprintf(top_, "@qorclass newobj @text \"p inner\" @patching_rect 20 20 60 22");
    ASSERT_TRUE(box);
    sub_ = jbox_get_object(box);
    ASSERT_TRUE(sub_);
    ASSERT_EQ(object_classname(sub_), gensym("jpatcher"));
    inner_box_ = newobject_sprintf(sub_, "@qorclass newobj @text \"t 1\" @patching_rect 20 20 40 22");
    ASSERT_TRUE(inner_box_);
    top_view_ = open_view(top_);
    // A new subpatcher box opens its window by itself.
    sub_view_ = jpatcher_get_firstview(sub_);
    ASSERT_TRUE(top_view_ && sub_view_);
  }
  // Frees only the top patcher, as its subpatcher goes with it. A test whose close already freed
  // the patcher must set top_ to null, or it would be freed twice here.
  void TearDown() override {
    cocoa_utils_setalertresponder(nullptr);
    if (top_) object_free(top_);
  }
  // Reuses the patcher's first view if it has one, otherwise makes one in a "jwind" window. Either
  // way the view is sent "vis"; null comes back if no view could be made.
  static t_object *open_view(t_object *p) {
    if (t_object *v = jpatcher_get_firstview(p)) {
      object_method(v, gensym("vis"));
      return v;
    }
    t_object *v = (t_object *)gui_test::new_view((t_jpatcher *)p, "jwind");
    if (v) object_method(v, gensym("vis"));
    return v;
  }
  // An edit of the subpatcher through its controller: one moved box.
  void edit_subpatcher() {
    auto *c = (t_jpatchercontroller *)((t_jpatcher *)sub_)->p_controller;
    ASSERT_TRUE(c);
    t_atom a;
    atom_setobj(&a, inner_box_);
    jpatchercontroller_begintransaction_localized(c, gensym("move"));
    jpatchercontroller_moveboxes(c, 1, &a, gensym("patching_rect"), 5, 5);
    jpatchercontroller_endtransaction(c);
  }
  static t_object *holder(t_object *view) { return ((t_patcherview *)view)->v_holder; }
  // Sends "close" to the window holding the view, not to the view itself. The tests expect 0 when
  // the window closed or was hidden, and -1 when it stayed open.
  static t_qor_int close(t_object *view) {
    return (t_qor_int)(intptr_t)typedmess(holder(view), gensym("close"), 0, nullptr);
  }
  t_object *top_ = nullptr, *sub_ = nullptr, *inner_box_ = nullptr, *top_view_ = nullptr, *sub_view_ = nullptr;
};

// The first check is the baseline: building the boxes in SetUp leaves the top view clean, so the
// later 1 comes from the edit alone.
TEST_F(CloseRoadOnViews, TheEditedSubpatcherMakesBothViewsDirty) {
  EXPECT_EQ(object_attr_getchar(top_view_, gensym("dirty")), 0);
  edit_subpatcher();
  EXPECT_EQ(object_attr_getchar(sub_view_, gensym("dirty")), 1);
  EXPECT_EQ(object_attr_getchar(top_view_, gensym("dirty")), 1);
}

// The edit is in the subpatcher, yet the one question names "main", the title of the top patcher.
TEST_F(CloseRoadOnViews, CancellingKeepsBothWindowsOpen) {
  edit_subpatcher();
  s_answers = {kShownCancel};
  EXPECT_EQ(close(top_view_), -1);
  EXPECT_EQ(s_prompts, (std::vector<std::string>{"Save changes to main before closing?"}));
  EXPECT_TRUE(qor_ui::window_of(holder(top_view_))->isVisible());
  EXPECT_TRUE(qor_ui::window_of(holder(sub_view_))->isVisible());
}

// This edition writes no patcher files: Save in the prompt fails, says so,
// and the window stays with its changes.
TEST_F(CloseRoadOnViews, SaveInThePromptKeepsThePatcherWindowWithItsChanges) {
  edit_subpatcher();
  // Takes what was printed so far, since the comparison after the close expects exactly one
  // message.
  console_capture::console_texts();
  s_answers = {kShownSave};
  EXPECT_EQ(close(top_view_), -1);
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{"this edition does not save patcher files"});
  EXPECT_TRUE(qor_ui::window_of(holder(top_view_))->isVisible());
  EXPECT_EQ(object_attr_getchar(top_view_, gensym("dirty")), 1);
}

// A cancelled closeall answers -1 as a pointer, a completed one null. Two windows are open, but
// only one question is asked.
TEST_F(CloseRoadOnViews, CloseallAsksOnceForThePatcherAndStopsWhenCancelled) {
  edit_subpatcher();
  s_answers = {kShownCancel};
  EXPECT_EQ(jwind_closeall(0), (void *)(intptr_t)-1);
  EXPECT_EQ(s_prompts, (std::vector<std::string>{"Save changes to main before closing?"}));
  EXPECT_TRUE(qor_ui::window_of(holder(top_view_))->isVisible());
  // Clearing the prompts restarts the pairing with the answers. Otherwise the next prompt would be
  // number 2 against a single answer and be cancelled.
  s_prompts.clear();
  s_answers = {kShownDontSave};
  // Taken before the close, because the view cannot be asked for its window once freed; the
  // pointer turns null when the window is deleted.
  juce::Component::SafePointer<juce::Component> top_window(qor_ui::window_of(holder(top_view_)));
  EXPECT_EQ(jwind_closeall(0), nullptr);
  top_ = nullptr;
  EXPECT_EQ(s_prompts, (std::vector<std::string>{"Save changes to main before closing?"}));
  EXPECT_EQ(top_window.getComponent(), nullptr);
}

TEST_F(CloseRoadOnViews, TheCloseButtonOfACleanPatcherWindowFreesThePatcher) {
  juce::Component::SafePointer<qor_ui::QorTopLevelWindow> window(qor_ui::window_of(holder(top_view_)));
  ASSERT_TRUE(window && window->getCloseButton());
  // The click is delivered as a message, so the window goes only while run_until handles messages.
  window->getCloseButton()->triggerClick();
  EXPECT_TRUE(gui_test::run_until([&] { return window == nullptr; }));
  // Only when the window has really gone; if the wait failed, TearDown still frees the patcher.
  if (window == nullptr) top_ = nullptr;
  EXPECT_TRUE(s_prompts.empty());
}

// A subpatcher's window is held by its box: the close road hides it without
// asking, and the dirty state stays with the patcher.
TEST_F(CloseRoadOnViews, TheDirtySubpatcherWindowIsHiddenWithoutAQuestion) {
  edit_subpatcher();
  EXPECT_EQ(close(sub_view_), 0);
  EXPECT_TRUE(s_prompts.empty());
  EXPECT_FALSE(qor_ui::window_of(holder(sub_view_))->isVisible());
  // The view is still the subpatcher's first one, so the window was hidden and not destroyed.
  EXPECT_EQ(jpatcher_get_firstview(sub_), sub_view_);
  EXPECT_EQ(object_attr_getchar(top_view_, gensym("dirty")), 1);
}

// Notes whether the patcher's window was still on screen when the
// subpatcher's window left it.
struct HideOrder : juce::ComponentListener {
  juce::Component::SafePointer<juce::Component> patcher_window;
  int hidden = 0, patcher_shown_then = 0;
  // Called for showing as well as hiding, so a component now visible is passed over.
  void componentVisibilityChanged(juce::Component &c) override {
    if (c.isVisible()) return;
    hidden++;
    if (patcher_window && patcher_window->isVisible()) patcher_shown_then++;
  }
};

TEST_F(CloseRoadOnViews, DontSaveHidesTheSubpatcherWindowFirstThenClosesThePatcher) {
  edit_subpatcher();
  s_answers = {kShownDontSave};
  juce::Component::SafePointer<juce::Component> sub_window(qor_ui::window_of(holder(sub_view_)));
  HideOrder order;
  order.patcher_window = qor_ui::window_of(holder(top_view_));
  sub_window->addComponentListener(&order);
  EXPECT_EQ(close(top_view_), 0);
  top_ = nullptr;  // closing freed the patcher with its subpatcher
  EXPECT_EQ(s_prompts, (std::vector<std::string>{"Save changes to main before closing?"}));
  EXPECT_GE(order.hidden, 1);
  // The window may be hidden more than once on its way out, but exactly one of those times must
  // find the patcher's window still visible.
  EXPECT_EQ(order.patcher_shown_then, 1);
  EXPECT_EQ(sub_window.getComponent(), nullptr);
  EXPECT_EQ(order.patcher_window.getComponent(), nullptr);
}

}  // namespace
