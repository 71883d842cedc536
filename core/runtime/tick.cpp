// The main-thread tick.
#include "core/runtime/tick.h"

#include <algorithm>
#include <atomic>

#include "core/runtime/critical.h"
#include "core/runtime/sched_private.h"
#include "timing/systimer.h"

#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/sched_midihooks.h"
#include "core/objects/msgstack.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/uihooks.h"

namespace {

// Runs one pass of queue and scheduler work, tells the caller how long it may sleep before the
// next pass, and keeps scheduler times right across that sleep. The wake hook and the sleeping
// flag are atomic, so other threads can use them.
std::atomic<void (*)(void)> s_wakehook{nullptr};
std::atomic<bool> s_sleeping{false};
bool s_first_tick = true;
thread_local bool s_in_tick = false;

}  // namespace

void qor_tick(void) {
  if (s_first_tick) {
    s_first_tick = false;
    qor_ui_menubar_startup();
    if (qor_ui_fontpanel_isvisible()) qor_ui_fontpanel_refresh();
  }
  // The flag belongs to the thread and is set for the whole pass, so work that calls back into the
  // tick can't start a second one.
  if (s_in_tick) return;
  s_in_tick = true;

  __atomic_add_fetch(&g_qor_serialno, 1, __ATOMIC_ACQ_REL);
  const bool tracing = __atomic_load_n(&g_msg_debug_intraceloop, __ATOMIC_RELAXED) != 0;
  // Tracing holds back this queue and the global poll; the other steps still run.
  if (!tracing) sched_dequeue();
  sysqelem_dequeue();
  utils_poll();
  scheduler_tickmainthread();
  if (!sched_load(&qor_preempt) && !tracing) sched_poll(1);
  if (tracing) msg_debug_pollautostep();

  s_in_tick = false;
}

double qor_tick_waittime(double longest) {
  if (s_first_tick || __atomic_load_n(&g_msg_debug_intraceloop, __ATOMIC_RELAXED)) return 0;
  if (qelem_pending() || sysqelem_pending()) return 0;
  if (const t_sched_midihooks *midi = sched_midihooks(); midi && midi->waiting && midi->waiting()) return 0;
  if (t_scheduler *m = sched_mainthread()) {
    critical_enter(m->s_listcrit);
    // Copied out under the lock, so the lock is released before returning. Even a main-thread
    // clock that is not yet due gives 0.
    const bool busy = m->s_clocks || m->s_everytime;
    critical_exit(m->s_listcrit);
    if (busy) return 0;
  }
  double wait = longest;
  if (t_scheduler *g = sched_global()) {
    critical_enter(g->s_listcrit);
    // With longest 50, a clock at 1012 and the time 1000, wait is 12; a clock at 990 gives -10,
    // which becomes 0 below.
    if (g->s_everytime) wait = 0;
    else if (g->s_clocks) wait = std::min(wait, g->s_clocks->c_time - systimer_currenttime());
    critical_exit(g->s_listcrit);
  }
  return std::max(0.0, wait);
}

void qor_tick_setwakehook(void (*fn)(void)) { s_wakehook.store(fn); }

void qor_tick_wake(void) {
  if (auto fn = s_wakehook.load()) fn();
}

double qor_tick_sleepingtime(double kept) {
  if (!s_sleeping.load() || sched_load(&qor_preempt)) return kept;
  return std::max(kept, systimer_currenttime());
}

void qor_tick_setsleeping(t_qor_int sleeping) {
  if (sleeping) {
    s_sleeping.store(true);
    return;
  }
  if (!s_sleeping.load()) return;
  // Where the polls that did not run would have left the times; the main
  // thread alone polls here.
  if (!sched_load(&qor_preempt)) {
    // Times only move forward, and they are stored before the flag is cleared: otherwise a reader
    // of qor_tick_sleepingtime could see time step back.
    const double now = systimer_currenttime();
    for (t_scheduler *s : {sched_global(), sched_mainthread()})
      if (s && sched_load_double(&s->s_time) < now) sched_store_double(&s->s_time, now);
  }
  s_sleeping.store(false);
}
