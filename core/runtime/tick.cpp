// The main-thread tick.
#include "core/runtime/tick.h"

#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/msgstack.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/uihooks.h"

namespace {

bool s_first_tick = true;
thread_local bool s_in_tick = false;

}  // namespace

void qor_tick(void) {
  if (s_first_tick) {
    s_first_tick = false;
    qor_ui_menubar_startup();
    if (qor_ui_fontpanel_isvisible()) qor_ui_fontpanel_refresh();
  }
  if (s_in_tick) return;
  s_in_tick = true;

  __atomic_add_fetch(&g_qor_serialno, 1, __ATOMIC_ACQ_REL);
  const bool tracing = __atomic_load_n(&g_msg_debug_intraceloop, __ATOMIC_RELAXED) != 0;
  if (!tracing) sched_dequeue();
  sysqelem_dequeue();
  utils_poll();
  scheduler_tickmainthread();
  if (!sched_load(&qor_preempt) && !tracing) sched_poll(1);
  if (tracing) msg_debug_pollautostep();

  s_in_tick = false;
}
