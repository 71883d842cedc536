// Pieces of the start-up: the start-up folders, quotes, key routing, and the
// qorapplication object with its event timer and nested run loop.
#include <juce_gui_basics/juce_gui_basics.h>

#include <signal.h>
#include <string.h>

#include <atomic>

#include <string>

#include "core/objects/attr_typed.h"
#include "core/runtime/qor_startup.h"
#include "internals/keys_route.h"
#include "core/runtime/qorapplication.h"
#include "core/runtime/scheduler.h"
#include "timing/systimer.h"
#include "core/path_fixture.h"
#include "core/qor_receiver_fixture.h"
#include "app/receiver/qor_receiver_app.h"

namespace {

class StartupFolder : public PathTempTree {};

// The toolkit's message manager on this thread for the test's length.
class QorApplicationTest : public QorReceiverFixture {
 protected:
  void SetUp() override {
    QorReceiverFixture::SetUp();
    app_ = qorapplication_init(nullptr);
    ASSERT_NE(app_, nullptr);
  }
  void TearDown() override {
    qorapplication_release();
    object_attr_setlong(qor_, gensym("eventinterval"), 2);
    QorReceiverFixture::TearDown();
  }
  juce::ScopedJuceInitialiser_GUI juce_;
  t_qorapplication *app_ = nullptr;
};

std::vector<std::string> &key_events() {
  static std::vector<std::string> events;
  return events;
}

void key_listener(t_qor_int c, t_qor_int k, t_qor_int m, t_qor_int code) {
  key_events().push_back(std::to_string(c) + " " + std::to_string(k) + " " + std::to_string(m) + " " +
                         std::to_string(code));
}

}  // namespace

TEST_F(StartupFolder, TextFilesRunAsStartupFilesAndOtherFilesAreSkipped) {
  m_obj_init();
  dir("qor_test_init");
  put("qor_test_init/settings.txt", "qor seteventinterval 7;\n");
  put("qor_test_init/notes.unknownsuffix", "not a patcher");
  SwappedPathLists lists;
  lists.swap_in(root_id_, root_id_);
  startup_load("qor_test_init");
  EXPECT_EQ(object_attr_getlong(qor_receiver(), gensym("eventinterval")), 7);
  object_attr_setlong(qor_receiver(), gensym("eventinterval"), 2);
  // A missing folder is skipped.
  startup_load("qor_test_no_such_folder");
  lists.restore();
}

TEST(StartupText, UnquoteStripsOnePairOfQuotes) {
  struct {
    const char *in, *out;
  } const rows[] = {{"\"a b\"", "a b"}, {"\"\"x\"\"", "\"x\""}, {"plain", "plain"}, {"\"", "\""}, {"", ""},
                    {"\"open", "\"open"}};
  for (const auto &r : rows) {
    char buffer[32];
    strcpy(buffer, r.in);
    EXPECT_STREQ(unquote(buffer), r.out) << r.in;
  }
}

TEST(StartupKeys, ModifiersBecomeTheClassicMaskAndListenersHearEveryKey) {
  struct {
    t_qor_int in, out;
  } const rows[] = {{0x1, 0x100}, {0x2, 0x200}, {0x100, 0x400}, {0x8, 0x800}, {0x4, 0x1000}, {0x10f, 0x1f00},
                    {0x40, 0}};
  for (const auto &r : rows) EXPECT_EQ(qor_classicmodifiers(r.in), r.out) << r.in;
  key_events().clear();
  gensym("##keylistener##")->s_thing = (t_object *)(void *)key_listener;
  // Without key objects nothing else takes the key.
  EXPECT_EQ(qor_unicodekeydown('a', 12, 0x1, 97), 0);
  EXPECT_EQ(qor_unicodekeyup('a', 12, 0x1, 97), 0);
  gensym("##keylistener##")->s_thing = nullptr;
  EXPECT_EQ(key_events(), std::vector<std::string>{"97 12 1 97"});
}

TEST_F(QorApplicationTest, EventIntervalFromMessageTextRestartsTheTimer) {
  EXPECT_EQ(gensym("qorapplication")->s_thing, (t_object *)app_);
  EXPECT_EQ(qorapplication_timerinterval(app_), 2);
  send_text("seteventinterval 5");
  EXPECT_EQ(qorapplication_timerinterval(app_), 5);
  send_text("seteventinterval 0");
  EXPECT_EQ(qorapplication_timerinterval(app_), 5);
  // Other attributes and other senders change nothing.
  object_attr_setfloat(qor_, gensym("mixerlatency"), 12.0);
  qorapplication_notify(app_, nullptr, gensym("attr_modified"), probe_,
                        class_attr_get(object_class(qor_), gensym("eventinterval")));
  qor_->eventinterval = 9;
  qorapplication_notify(app_, nullptr, gensym("attr_modified"), probe_,
                        class_attr_get(object_class(qor_), gensym("eventinterval")));
  EXPECT_EQ(qorapplication_timerinterval(app_), 5);
  object_attr_setfloat(qor_, gensym("mixerlatency"), 30.0);
}

// No poll moves the global scheduler's time while the event timer sleeps: it
// reads the scheduler timer's time then, as a poll would have set it.
TEST_F(QorApplicationTest, TheSchedulersTimeGoesOnWhileTheEventTimerSleeps) {
  auto *timer = static_cast<juce::Timer *>(app_->a_timer);
  const juce::uint32 end = juce::Time::getMillisecondCounter() + 3000;
  while ((timer->isTimerRunning() && timer->getTimerInterval() <= qorapplication_timerinterval(app_)) &&
         juce::Time::getMillisecondCounter() < end)
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
  ASSERT_FALSE(timer->isTimerRunning() && timer->getTimerInterval() <= qorapplication_timerinterval(app_));
  const double later = systimer_currenttime() + 5000.0;
  systimer_settime(later);
  double now = 0;
  scheduler_gettime(nullptr, &now);
  EXPECT_GE(now, later);
}

TEST_F(QorApplicationTest, QuitEndsOnlyTheInnermostRunLoop) {
  // No tick while the loops run: the kernel's queues belong to other tests.
  send_text("seteventinterval 1000000");
  qorapplication_quit(app_, 0);
  EXPECT_EQ(app_->a_runcount, 0);
  std::vector<std::string> trace;
  t_qorapplication *x = app_;
  juce::MessageManager::callAsync([x, &trace] {
    trace.push_back("outer running " + std::to_string(x->a_runcount));
    juce::MessageManager::callAsync([x, &trace] {
      trace.push_back("inner running " + std::to_string(x->a_runcount));
      qorapplication_quit(x, 0);
    });
    qorapplication_run(x);
    trace.push_back("inner ended " + std::to_string(x->a_runcount));
    juce::MessageManager::callAsync([x] { qorapplication_quit(x, 0); });
  });
  qorapplication_run(x);
  trace.push_back("outer ended " + std::to_string(x->a_runcount));
  EXPECT_EQ(trace, (std::vector<std::string>{"outer running 1", "inner running 2", "inner ended 1",
                                             "outer ended 0"}));
}

namespace {
std::atomic<int> s_ticks{0};
t_qor_int count_tick() {
  s_ticks.fetch_add(1);
  return 0;
}
void wake_from_signal(int) { qorapplication_wakeloop(); }
}  // namespace

// A wake from a signal handler, where no lock may be taken, brings the
// sleeping event timer back on the loop's next pass.
TEST_F(QorApplicationTest, AWakeFromASignalHandlerBringsTheSleepingTimerBack) {
  qorapplication_settickhook(count_tick);
  auto *mm = juce::MessageManager::getInstance();
  // Asleep: no tick in a quarter of a second (work other tests left may delay it).
  int before = -1;
  for (int i = 0; i < 40 && before != s_ticks.load(); ++i) {
    before = s_ticks.load();
    mm->runDispatchLoopUntil(250);
  }
  ASSERT_EQ(before, s_ticks.load()) << "the event timer never slept";
  struct sigaction sa = {}, old = {};
  sa.sa_handler = wake_from_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &old);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  for (int i = 0; i < 50 && s_ticks.load() == before; ++i) mm->runDispatchLoopUntil(20);
  EXPECT_GT(s_ticks.load(), before);
  qorapplication_settickhook(nullptr);
}
