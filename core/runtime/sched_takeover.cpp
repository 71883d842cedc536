// Start-up bindings of the scheduler, starting and closing it, and the
// takeover of polling by the outside audio engine.
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/sched_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched_midihooks.h"
#include "timing/systimer.h"

namespace {

// Publishes scheduler entry points through symbols, starts and closes the timer, and passes
// timekeeping between the system timer and the audio engine. At each hand-over the side taking
// over receives the other's time first, so time goes on from the same value. During takeover,
// overdrive decides whether the system timer runs: it is stopped with overdrive and started
// without. The MIDI hook table is kept here as well, and the poll reads it through a pointer.
double s_sched_timedummy = 0.0;
t_sched_midihooks s_midi = {};

// Bound to "sched_midipacket_scheduler": the port manager's dispatch once it runs.
void midipacket_scheduler(void *port, unsigned char *data, double time, t_qor_int length, t_scheduler *scheduler) {
  if (s_midi.packet) s_midi.packet(port, data, time, length, scheduler);
}

// A symbol's thing is typed as an object pointer, so the function's address is stored under a
// cast; whoever reads it must cast back to the right signature before calling.
template <typename F>
t_object *as_thing(F *fn) {
  return (t_object *)(void *)fn;
}

}  // namespace

t_sched_takeover g_sched_over = {systimer_takeaction,
                                 sched_set_takeover,
                                 0.0,
                                 44.1,
                                 1.0 / 44.1,
                                 44.1,
                                 1.0 / 44.1,
                                 &s_sched_timedummy,
                                 0,
                                 &qor_preempt};

double sched_takeover_time() { return sched_load_double(&g_sched_over.time); }
void sched_takeover_settime(double time) { sched_store_double(&g_sched_over.time, time); }

// Writes the starting values again, so a later call also resets the engine time to 0.
void takeover_init(void) {
  g_sched_over.takeaction = systimer_takeaction;
  g_sched_over.settakeover = sched_set_takeover;
  sched_takeover_settime(0.0);
  g_sched_over.rate1 = 44.1;
  g_sched_over.rate1_inverse = 1.0 / 44.1;
  g_sched_over.rate2 = 44.1;
  g_sched_over.rate2_inverse = 1.0 / 44.1;
  g_sched_over.spare = &s_sched_timedummy;
  g_sched_over.zero = 0;
  g_sched_over.preempt = &qor_preempt;
  gensym("__takeover")->s_thing = (t_object *)&g_sched_over;
}

void sched_init(void) {
  // Binds the address of the slot, not its content, so that outside code can fill it later.
  gensym("##suspend##")->s_thing = (t_object *)&s_sched_suspendresume_out;
  // The number 1 stored as a pointer; it must not be followed.
  gensym("##_initialenable_##")->s_thing = (t_object *)(intptr_t)1;
  gensym("sched_start")->s_thing = as_thing(systimer_start);
  takeover_init();
  gensym("sched_midipacket_scheduler")->s_thing = as_thing(midipacket_scheduler);
  gensym("sched_disablequeue")->s_thing = as_thing(sched_disablequeue);
  sysqelem_initclass();
}

void sched_start(void) { systimer_start(); }

void sched_close(void) {
  systimer_stop();
  if (s_midi.stop) s_midi.stop();
}

void sched_setmidihooks(const t_sched_midihooks *hooks) {
  // The table is copied, so the caller's may be temporary. Null clears all hooks, and polls that
  // start afterwards skip MIDI.
  s_midi = hooks ? *hooks : t_sched_midihooks{};
}

const t_sched_midihooks *sched_midihooks(void) { return &s_midi; }

void sched_set_takeover(t_qor_int on) {
  const bool preempt = sched_load(&qor_preempt) != 0;
  if (on) {
    // A repeated call must stop here, or it would overwrite the engine's time with the timer's.
    if (sched_load(&g_sched_takeover)) return;
    if (preempt) systimer_stop();
    sched_takeover_settime(systimer_currenttime());
    // Raised last, so a thread that sees the flag also finds the time already handed over.
    sched_store(&g_sched_takeover, (char)1);
  } else {
    if (!sched_load(&g_sched_takeover)) return;
    // With the engine at 5000 ms, the timer is set to 5000 before it can start again.
    systimer_settime(sched_takeover_time());
    if (preempt) systimer_start();
    sched_store(&g_sched_takeover, (char)0);
  }
}

void sched_preempt(t_qor_int oldvalue, t_qor_int newvalue) {
  if (!sched_load(&g_sched_takeover)) return;
  // Only a change between zero and nonzero counts; going from 1 to 2 does nothing.
  if (oldvalue && !newvalue) {
    systimer_settime(sched_takeover_time());
    systimer_start();
  } else if (!oldvalue && newvalue) {
    systimer_stop();
    sched_takeover_settime(systimer_currenttime());
  }
}
