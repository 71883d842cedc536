// Alerts raised on and off the main thread, cut texts, the window helpers,
// input state with injected keys, unique tick counts and the About window.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/charset.h"
#include "core/objects/object.h"
#include "core/runtime/ouch.h"
#include "core/runtime/inputstate.h"
#include "ui/sysabout.h"
#include "core/runtime/windhelpers.h"
#include "core/objects/symbol.h"
#include "graphics/jdesktop.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "core/sched_fixture.h"
#include "patcher/ui_services.h"

using console_capture::console_texts;

namespace {

// console_texts() hands over the captured lines and empties the list, so each check sees only what
// was printed since the one before. SetUp calls it once to throw away lines left by earlier tests.
class Alerts : public SchedFixture {
 protected:
  void SetUp() override {
    SchedFixture::SetUp();
    console_texts();
  }
  // Runs the main thread's deferred calls as a later tick does.
  void run_deferred() {
    // Time moves on by 100 at every call, so a second run in the same test ticks later than the
    // first and does not repeat its time.
    later_ += 100;
    tick_at(t0_ + later_);
    flush_system_queue();
  }
  double later_ = 0;
};

// A text of n two-byte characters.
std::string accents(size_t n) {
  // Every character starts at an even offset, so a cut after an odd number of bytes would land
  // inside one.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "\xc3\xa9";
  return s;
}

}  // namespace

TEST_F(Alerts, OffTheMainThreadAnAlertShowsLaterAndASecondMeanwhileIsDropped) {
  // The thread is joined before anything is checked, so both alerts have been raised by then and
  // the single pending one is the first.
  std::thread([] {
    ouchstring("first %d", 1);
    ouchstring("second %d", 2);
  }).join();
  EXPECT_TRUE(console_texts().empty());
  EXPECT_EQ(warn_defer_pending(), 1);
  run_deferred();
  EXPECT_EQ(console_texts(), std::vector<std::string>{"first 1"});
  EXPECT_EQ(warn_defer_pending(), 0);
  // Once shown, the next one is taken again.
  std::thread([] { warn_defer("third"); }).join();
  run_deferred();
  EXPECT_EQ(console_texts(), std::vector<std::string>{"third"});
}

TEST_F(Alerts, DeferredTextIsShownAsItIsNeverAsAFormat) {
  // If the text were used as a format, %s, %n and %d would reach for arguments that were never
  // passed.
  std::thread([] { warn_defer("100%s done %n %d"); }).join();
  run_deferred();
  EXPECT_EQ(console_texts(), std::vector<std::string>{"100%s done %n %d"});
}

TEST_F(Alerts, LongTextsAreCutOnACharacterBoundary) {
  std::string text = accents(200);  // 400 bytes
  ouchstring("%s", text.c_str());  // 255 bytes would split a character
  std::vector<std::string> lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 255u - 1u);
  EXPECT_TRUE(charset_isvalidutf8(lines[0].data(), (long)lines[0].size(), nullptr));

  // The leading y moves every character to an odd offset, so together with the unshifted text
  // above both parities are covered.
  std::thread([&] { warn_defer(("y" + text).c_str()); }).join();
  run_deferred();
  lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(charset_isvalidutf8(lines[0].data(), (long)lines[0].size(), nullptr));

  // 3000 bytes against a limit of 2047: the last whole character ends at 2046.
  std::string longer = accents(1500);
  EXPECT_EQ(wind_advise(nullptr, "%s", longer.c_str()), 1);
  lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 2047u - 1u);
}

TEST_F(Alerts, AdviceAnswersTheButtonAndNothingForANullText) {
  EXPECT_EQ(advise("Save %s?", "it"), 1);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"Save it?"});
  // A null main text answers 0 and prints nothing, even with an explanation and a button given.
  EXPECT_EQ(advise_explain(nullptr, "why", "OK", nullptr, nullptr), 0);
  EXPECT_EQ(wind_advise_explain(nullptr, nullptr, "why", "OK", nullptr, nullptr), 0);
  EXPECT_TRUE(console_texts().empty());
  EXPECT_EQ(advise_explain("Text", "Why", "A", "B", "C"), 1);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"Text: Why"});
  memouch();
  EXPECT_EQ(console_texts(), std::vector<std::string>{"Out of memory"});
}

// The save prompt's buttons as shown, and its answers for each place pressed.
std::vector<std::string> s_shown;
// The place the responder pretends was pressed, counted from 1 among the buttons shown.
t_qor_int s_press = 1;
t_qor_int press_place(const char *, const char *b1, const char *b2, const char *b3) {
  s_shown.clear();
  for (const char *b : {b1, b2, b3})
    if (b) s_shown.push_back(b);
  return s_press;
}

TEST_F(Alerts, SavePromptLeavesCancelOutAfterNocancel) {
  cocoa_utils_setalertresponder(press_place);
  struct row {
    char nocancel;
    t_qor_int press, answer;
    std::vector<std::string> shown;
  };
  const std::vector<std::string> all{"Save", "Cancel", "Don't Save"}, two{"Save", "Don't Save"};
  // The answer follows the button's meaning, not its place: 1 is Save, 2 Don't Save and 3 Cancel.
  // Place 2 is Cancel while three buttons are shown, so it answers 3; with Cancel left out, place
  // 2 is Don't Save and answers 2.
  for (const row &r : {row{0, 1, 1, all}, row{0, 2, 3, all}, row{0, 3, 2, all}, row{1, 1, 1, two}, row{1, 2, 2, two}}) {
    g_qor_windnocancel = r.nocancel;
    s_press = r.press;
    EXPECT_EQ(wind_advise(nullptr, "Save changes to %s before closing?", "doc"), r.answer) << r.press;
    EXPECT_EQ(s_shown, r.shown);
  }
  // Both settings are global, so they are put back for the tests that follow.
  g_qor_windnocancel = 0;
  cocoa_utils_setalertresponder(nullptr);
}

TEST_F(Alerts, CursorKindsOneToTenReportAndOthersDoNothing) {
  // 1 and 10 are the two ends of the range and print a line each; 11 and 0 lie just outside and
  // print nothing.
  wind_setcursor(1);
  wind_setcursor(10);
  wind_setcursor(11);
  wind_setcursor(0);
  EXPECT_EQ(console_texts(),
            (std::vector<std::string>{"arrowcursor: not supported", "diaggrowcursor: not supported"}));
}

TEST(InputState, InjectedKeysReachTheQueries) {
  cocoa_utils_setinputstate(QOR_KEYBIT_SHIFT | QOR_KEYBIT_OPTION);
  EXPECT_EQ(CurrentOptionKeysDown(), 2560);
  EXPECT_EQ(ShiftKeyDown(), 1);
  EXPECT_EQ(CmdPeriodDown(), 0);
  // Command and period are both needed: the period alone, tried next, answers 0.
  cocoa_utils_setinputstate(QOR_KEYBIT_COMMAND | QOR_INPUT_PERIOD);
  EXPECT_EQ(CmdPeriodDown(), 1);
  cocoa_utils_setinputstate(QOR_INPUT_PERIOD);
  EXPECT_EQ(CmdPeriodDown(), 0);
  cocoa_utils_setinputstate(QOR_KEYBIT_CONTROL);
  EXPECT_EQ(CtrlKeyDown(), 0);  // the control key's jobs go to the right button
  // Releases everything, so that no injected key stays down for later tests.
  cocoa_utils_setinputstate(0);
  EXPECT_EQ(CurrentOptionKeysDown(), 0);
  EXPECT_EQ(AnyKeyDown(), 0);
}

TEST(UniqueTicks, FourThreadsNeverSeeTheSameValue) {
  constexpr int kPerThread = 20000;
  // Sized before the threads start, so each thread's reference to its own vector stays valid and
  // no lock is needed.
  std::vector<std::vector<t_qor_uint>> seen(4);
  std::vector<std::thread> threads;
  for (auto &v : seen)
    threads.emplace_back([&v] {
      for (int i = 0; i < kPerThread; ++i) v.push_back(UniqueTickCount());
    });
  for (auto &t : threads) t.join();
  std::vector<t_qor_uint> all;
  for (const auto &v : seen) {
    // Sorted with no equal neighbours means strictly rising within one thread. The same neighbour
    // check on all 80000 values, once merged and sorted, finds a value given to two threads.
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
    all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  t_qor_uint a = UniqueTickCount(), b = UniqueTickCount();
  EXPECT_GT(b, a);
}

TEST(AboutWindow, OnePatcherCentredOnTheDisplayUntilItIsFreed) {
  jpatcher_api_init();
  t_rect display{};
  jmonitor_getdisplayrect(0, 0, &display);  // none without a display: all zero
  sysabout_show();
  t_object *p = sysabout_patcher();
  ASSERT_NE(p, nullptr);
  // A second show keeps the patcher already open.
  sysabout_show();
  EXPECT_EQ(sysabout_patcher(), p);
  t_rect r{};
  ASSERT_EQ(jpatcher_get_defrect(p, &r), QOR_ERR_NONE);
  // 272 and 249 are half of 545 and 499, rounded down. With an all-zero display rectangle the
  // corner is simply -272, -249.
  EXPECT_DOUBLE_EQ(r.x, display.x + display.width / 2 - 272);
  EXPECT_DOUBLE_EQ(r.y, display.y + display.height / 2 - 249);
  EXPECT_DOUBLE_EQ(r.width, 545);
  EXPECT_DOUBLE_EQ(r.height, 499);
  EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
  EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym(" "));

  // Freeing the patcher also clears the pointer kept to it, so the next show makes a new one.
  object_free(p);  // the window closed
  EXPECT_EQ(sysabout_patcher(), nullptr);
  sysabout_show();
  EXPECT_NE(sysabout_patcher(), nullptr);
  t_object *about = sysabout_instance();
  // The last patcher is not freed separately, as it goes with its owner here.
  object_free(about);  // frees its patcher with it
  EXPECT_EQ(sysabout_instance(), nullptr);
}

TEST(AboutWindow, VersionTextIsTranslatedWordAndShortVersion) {
  char text[64];
  sysabout_getversion(text);
  // The test program has no information dictionary of its own.
  EXPECT_TRUE(text[0] == 0 || std::string(text).rfind("Version ", 0) == 0) << text;
}
