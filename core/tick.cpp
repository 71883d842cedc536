// The main-thread tick.
#include "core/tick.h"

#include "core/qelem.h"
#include "core/sched.h"
#include "core/sched_atomic.h"
#include "core/sched_hooks.h"
#include "core/scheduler.h"
#include "core/sysmem.h"

namespace {

// Runs one main-thread tick: it raises the serial number, empties the queues, ticks the scheduler
// and polls if qor_preempt is off. While a message trace loop runs, sched_dequeue and sched_poll
// are skipped and the auto-step is polled instead.
bool s_first_tick = true;
thread_local bool s_in_tick = false;

}  // namespace

void qor_tick(void) {
  if (s_first_tick) {
    s_first_tick = false;
    if (jmenu_startup) jmenu_startup();
    if (cocoa_utils_fontpanel_isvisible && fontpanel_refresh && cocoa_utils_fontpanel_isvisible())
      fontpanel_refresh();
  }
  // Stops a callback that ticks again from re-entering the queues.
  if (s_in_tick) return;
  s_in_tick = true;

  __atomic_add_fetch(&g_qor_serialno, 1, __ATOMIC_ACQ_REL);
  const bool tracing = sched_hook_intraceloop();
  if (!tracing) sched_dequeue();
  sysqelem_dequeue();
  utils_poll();
  scheduler_tickmainthread();
  if (!sched_load(&qor_preempt) && !tracing) sched_poll(1);
  if (tracing && msg_debug_pollautostep) msg_debug_pollautostep();

  s_in_tick = false;
}
