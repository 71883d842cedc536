// The poll of the global scheduler: due clocks in due order up to the poll
// throttle, each seeing its own logical time when less than the slop late,
// else the current time; received MIDI packets between them.
#include <atomic>

#include "core/runtime/critical.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/legacy_install.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/systhread.h"
#include "core/runtime/sched_midihooks.h"
#include "timing/systimer.h"

namespace {

// One poll fixes the time T, runs the every-time clocks, then loops, handling at most one MIDI
// packet and one due clock per round. The run region keeps polls from overlapping; the list region
// is held just long enough to unlink a clock, which then runs with that region released. Code
// called from here reads its time from s_time, so that field is set before each call and ends at
// T.
std::atomic<char> s_sched_inpoll{0};

}  // namespace

t_qor_int sched_isinpoll(void) {
  // Under overdrive the answer depends on the calling thread; otherwise the flag gives the same
  // answer to whichever thread asks.
  if (sched_load(&qor_preempt)) return systhread_istimerthread() ? 1 : 0;
  return s_sched_inpoll.load() ? 1 : 0;
}

void sched_poll(t_qor_int main) {
  double now = systimer_currenttime();
  sched_takepoll(main, &now);
}

void sched_takepoll(t_qor_int main, double *pnow) {
  t_scheduler *g = sched_global();
  if (!g || !pnow) return;
  if (sched_load(&g_qor_ouchstop)) {
    critical_enter(g->s_listcrit);
    clock_list_empty_locked(&g->s_clocks);
    critical_exit(g->s_listcrit);
    return;
  }
  if (!main) systhread_timerstacksetup();
  // Polls never wait for each other.
  if (critical_tryenter(g->s_runcrit)) return;

  const double T = *pnow;
  sched_store_double(&g->s_time, T);
  evnum_incr();
  s_sched_inpoll.store(1);
  const t_sched_midihooks *hooks = sched_midihooks();
  const bool midi = hooks->usingdriver && hooks->rcvpacket && hooks->packet && hooks->usingdriver() != 0;

  scheduler_run_everytime(g);

  const double T_old = T - 1000.0;
  const t_qor_int throttle = sched_pollthrottle_get();
  const double slop = sched_slop_get();
  for (t_qor_int i = 0; i < throttle; i++) {
    // The clock of the previous round may have left its logical time here.
    sched_store_double(&g->s_time, T);
    bool busy = false;
    if (midi) {
      void *port = nullptr;
      unsigned char *data = nullptr;
      double stamp = 0.0;
      t_qor_int length = 0;
      if (hooks->rcvpacket(&port, &data, &stamp, &length) == 0) {
        // A stamp more than a second old counts as now: with T at 5000, 3999 becomes 5000 while
        // 4000 is kept.
        hooks->packet(port, data, stamp < T_old ? T : stamp, length, g);
        sched_store_double(&g->s_time, T);
        busy = true;
      }
    }
    critical_enter(g->s_listcrit);
    t_clock *c = g->s_clocks;
    if (c && c->c_time <= T) {
      // With a slop of 25 and T at 1000, a clock due at 980 sees its logical time, but one due at
      // 975 sees 1000.
      if (T - c->c_time < slop) sched_store_double(&g->s_time, c->c_logical);
      g->s_clocks = c->c_next;
      c->c_next = nullptr;
      c->c_head = nullptr;
    } else {
      c = nullptr;
    }
    critical_exit(g->s_listcrit);
    if (c) clock_execute(c);
    // A packet alone keeps the loop going, since more may be waiting.
    if (!c && !busy) break;
  }

  sched_store_double(&g->s_time, T);
  s_sched_inpoll.store(0);
  critical_exit(g->s_runcrit);
}
