// An idle patcher window on the virtual screen runs no timer without work:
// after the pointer passed over it and rested, the toolkit's timer list holds
// neither the tooltip ticker, nor the desktop's pointer polling, nor the
// event timer, and the window's repaint timer runs slowed; work (a queued
// call, a pointer move, a repaint) brings each back, and it goes again once
// the work is done.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/qorapplication.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "patcher_entry_json.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/toolkit_timers.h"
#include "patcherview/tooltipwindow.h"
#include "patcherview/vblank_idler.h"
#include "window_view_fixture.h"
#include "x_window.h"

namespace {

const char *const kRepaintTimer = "juce::LinuxComponentPeer::LinuxVBlankManager";

// The timers of every toolkit window: the repaint timer, slowed while the
// window paints nothing, and the focus check, which backs off to 1.7 s.
bool is_toolkit_window_timer(const qor_view::RunningTimer &r) {
  return (r.type == kRepaintTimer && r.periodMs == qor_view::kIdleRepaintMs) || r.type == "juce::TopLevelWindowManager";
}

bool slowed(juce::Component *window) {
  return qor_view::vblank_idler_repaintperiod(window->getPeer()) == qor_view::kIdleRepaintMs;
}

void queued_call(t_object *, t_symbol *, t_qor_int, t_atom *) {}

// The event timer has no work unless a clock is set (another test's clock
// may still be): then it sleeps until that clock.
bool event_timer_idle(t_qorapplication *app) {
  auto *timer = static_cast<juce::Timer *>(app->a_timer);
  if (!qor_view::is_running(timer)) return true;
  return qor_tick_waittime(1e9) < 1e9 && timer->getTimerInterval() > qorapplication_timerinterval(app);
}

// The running timers that were not running before, other than the toolkit
// windows' own; "type period" each.
std::string timers_without_work(const std::vector<qor_view::RunningTimer> &before, t_qorapplication *app) {
  std::string found;
  for (const qor_view::RunningTimer &r : qor_view::running_timers()) {
    bool old = false;
    for (const qor_view::RunningTimer &b : before) old = old || b.timer == r.timer;
    if (r.timer == app->a_timer && event_timer_idle(app)) continue;
    if (!old && !is_toolkit_window_timer(r)) found += r.type + " " + std::to_string(r.periodMs) + "ms; ";
  }
  return found;
}

// Another client's window over the corner of `window`, mapped and unmapped:
// the server exposes the corner.
void cover_and_uncover(juce::Component *window) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const juce::Rectangle<int> r = window->getScreenBounds();
  XSetWindowAttributes unmanaged = {};
  unmanaged.override_redirect = True;
  ::Window cover = XCreateWindow(d, DefaultRootWindow(d), r.getX(), r.getY(), 120, 90, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect, &unmanaged);
  XMapRaised(d, cover);
  XSync(d, False);
  gui_test::run_until([] { return false; }, 100);
  XUnmapWindow(d, cover);
  XDestroyWindow(d, cover);
  XCloseDisplay(d);
}

bool runs_type(const char *type) {
  for (const qor_view::RunningTimer &r : qor_view::running_timers())
    if (r.type == type) return true;
  return false;
}

TEST(IdleWindowTimers, AnIdleWindowRunsOnlyTimersWithWork) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  patcherview_initjuce();
  qor_view::TrackingTooltipWindow *tips = qor_view::sharedTooltipWindow();
  ASSERT_TRUE(tips);
  gui_test::run_until([] { return false; }, 300);
  // What other tests left running is not this window's.
  std::vector<qor_view::RunningTimer> before = qor_view::running_timers();
  std::erase_if(before, [](const qor_view::RunningTimer &r) {
    return r.type == "juce::Desktop" || r.type == "qor_view::TrackingTooltipWindow::Ticker" ||
           r.type == "qor_view::(anonymous namespace)::Settle";
  });
  t_qorapplication *app = qorapplication_init(nullptr);
  ASSERT_TRUE(app);
  auto *event_timer = static_cast<juce::Timer *>(app->a_timer);

  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *a = test_json::patcher_entry(
      p, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ 1\",\"patching_rect\":[40,40,60,22]}}", false);
  t_object *b = test_json::patcher_entry(
      p, "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b\",\"text\":\"print\",\"patching_rect\":[40,120,60,22]}}", false);
  ASSERT_TRUE(a && b);
  t_patcherview *v = gui_test::shown_window_view(p, b);
  ASSERT_TRUE(v);
  qor_view::PatcherComponent *s = patcherview_getsurface((t_object *)v);
  // The pointer passes over the boxes and rests on the empty canvas.
  for (const auto &at : {juce::Point<double>(60, 50), juce::Point<double>(60, 130), juce::Point<double>(200, 200)}) {
    gui_test::move_to_canvas(s, at.x, at.y);
    gui_test::run_until([] { return false; }, 100);
  }
  juce::Component *window = s->getTopLevelComponent();
  // (Settling takes a second without repaints; the bound leaves room on a loaded machine.)
  EXPECT_TRUE(gui_test::run_until([&] { return timers_without_work(before, app).empty() && slowed(window); }, 8000))
      << "running without work: " << timers_without_work(before, app);
  EXPECT_FALSE(tips->isTicking());
  EXPECT_FALSE(runs_type("juce::Desktop"));
  EXPECT_TRUE(event_timer_idle(app));

  // A queued call wakes the event timer at the event interval; done, it sleeps.
  defer_low(nullptr, QOR_METHOD(queued_call), nullptr, 0, nullptr);
  EXPECT_TRUE(qor_view::is_running(event_timer));
  EXPECT_EQ(event_timer->getTimerInterval(), qorapplication_timerinterval(app));
  EXPECT_TRUE(gui_test::run_until([&] { return event_timer_idle(app); }));

  // A load-bang runs once per event: the tick that ends its event follows.
  object_method(p, gensym("loadbang"));
  EXPECT_TRUE(gui_test::run_until([&] { return sched_load(&g_qor_serialno) != p->p_loadbangserial; }));
  EXPECT_TRUE(gui_test::run_until([&] { return event_timer_idle(app); }));

  // A pointer move wakes the tooltip ticker; with no tip under the pointer
  // it stops again, and the desktop does not poll.
  gui_test::move_to_canvas(s, 220, 210);
  EXPECT_TRUE(gui_test::run_until([&] { return tips->isTicking(); }));
  EXPECT_TRUE(gui_test::run_until([&] { return !tips->isTicking() && timers_without_work(before, app).empty(); }))
      << "running without work: " << timers_without_work(before, app);
  EXPECT_FALSE(runs_type("juce::Desktop"));

  // A repaint brings the window's repaint timer back to the display's rate;
  // a second later it is slowed again.
  s->repaint();
  EXPECT_GT(qor_view::vblank_idler_repaintperiod(window->getPeer()), 0);
  EXPECT_LT(qor_view::vblank_idler_repaintperiod(window->getPeer()), qor_view::kIdleRepaintMs);
  EXPECT_TRUE(gui_test::run_until([&] { return slowed(window); }, 8000));

  // An area the server exposes is painted at the display's rate too.
  cover_and_uncover(window);
  EXPECT_TRUE(gui_test::run_until([&] { return !slowed(window); }, 900));
  EXPECT_TRUE(gui_test::run_until([&] { return slowed(window); }, 8000));

  object_free(v);
  object_free(p);
  qorapplication_release();
}

}  // namespace
