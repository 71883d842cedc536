// Scheduler settings and states: throttles, slop, stop and resume, suspend,
// the stop key's ignore window, purge bits and the purge of a freed object.
#include <atomic>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/outlet.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/stackguard.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/schedule.h"
#include "core/runtime/systhread.h"

// Keeps the flags and settings that steer polls and queues, with the calls that change them. The
// private settings are atomics behind small getters, while the plain exported flags are shared
// through atomic loads and stores. Stopping discards the waiting clocks; suspending just raises a
// flag and reports it to an outlet through a deferred call. The purge calls use a bit in an
// object's class to decide whether its pending work is removed when it is freed.
char qor_preempt = 0;
t_qor_int g_qor_ouchstop = 0;
char g_sched_suspended = 0;
char g_sched_takeover = 0;
char g_qor_inadvise = 0;
char g_qor_disable_schedstop = 0;
t_qor_int g_qor_serialno = 0;
void *s_sched_suspendresume_out = nullptr;

namespace {

// Most rounds that one poll makes, each with at most one clock and one MIDI packet.
std::atomic<t_qor_int> s_sched_throttle{20};
std::atomic<t_qor_int> s_sched_qthrottle{10};
// Milliseconds; a clock late by this much or more sees the current time instead of its logical
// time.
std::atomic<double> s_sched_slop{25.0};
std::atomic<void *> s_sched_disablequeue{nullptr};
std::atomic<char> s_sched_ignorecmdperiod{0};

using qor_object::is_object;

// The outlet slot is read again because this runs later than the check in notify_suspendresume,
// and the slot may have been emptied in between.
void send_suspendresume(void *, t_symbol *, t_qor_int ac, t_atom *av) {
  void *out = sched_load(&s_sched_suspendresume_out);
  if (out && ac > 0) outlet_int(out, av[0].a_w.w_long);
}

void notify_suspendresume(t_qor_int value) {
  if (!sched_load(&s_sched_suspendresume_out)) return;
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = value;
  // Deferred, so the outlet is not called from within sched_suspend or sched_resume.
  defer_low(nullptr, QOR_METHOD(send_suspendresume), nullptr, 1, &a);
}

void lift_ignorecancel(void *, t_symbol *, t_qor_int, t_atom *) { s_sched_ignorecmdperiod.store(0); }

}  // namespace

// ---- Settings --------------------------------------------------------------

t_qor_int sched_pollthrottle_get() { return s_sched_throttle.load(std::memory_order_relaxed); }
// Relaxed order is enough: the value stands alone and no other data is published through it.
double sched_slop_get() { return s_sched_slop.load(std::memory_order_relaxed); }
// The queue throttle is read as a 16-bit value.
t_qor_int sched_queuethrottle_get() { return (int16_t)s_sched_qthrottle.load(std::memory_order_relaxed); }
bool sched_queue_disabled() { return s_sched_disablequeue.load(std::memory_order_relaxed) != nullptr; }
bool sched_stopkey_ignored() { return s_sched_ignorecmdperiod.load(std::memory_order_relaxed) != 0; }

void sched_setpollthrottle(t_qor_int value, t_qor_int *old) {
  if (old) *old = s_sched_throttle.load();
  // -1 makes the call a pure query, so -1 itself can never be stored. The old value is written
  // first and is valid either way.
  if (value != -1) s_sched_throttle.store(value);
}

void sched_setqueuethrottle(t_qor_int value, t_qor_int *old) {
  if (old) *old = s_sched_qthrottle.load();
  if (value != -1) s_sched_qthrottle.store(value);
}

void sched_setslop(double value, double *old) {
  if (old) *old = s_sched_slop.load();
  if (value != -1.0) s_sched_slop.store(value);
}

// Reads and replaces in one atomic step, so two callers cannot both receive the same old value.
// The pointer serves as a flag and is not followed by sched_queue_disabled.
void *sched_disablequeue(void *value) { return s_sched_disablequeue.exchange(value); }

// ---- Stop, suspend, stop key -----------------------------------------------

void sched_stop(void) {
  // The flag goes up before the list is emptied, so a clock set just after the emptying is still
  // discarded by the next poll.
  sched_store(&g_qor_ouchstop, (t_qor_int)1);
  t_scheduler *g = sched_global();
  critical_enter(g->s_listcrit);
  clock_list_empty_locked(&g->s_clocks);
  critical_exit(g->s_listcrit);
}

// Only lets polls run again; clocks discarded while stopped do not come back.
void sched_restart(void) { sched_store(&g_qor_ouchstop, (t_qor_int)0); }

void sched_suspend(void) {
  // Unlike sched_stop, this leaves the clock list as it is.
  sched_store(&g_sched_suspended, (char)1);
  if (g_qor_debug) post("sched_suspend");
  notify_suspendresume(0);
}

void sched_resume(void) {
  sched_store(&g_sched_suspended, (char)0);
  if (g_qor_debug) post("sched_resume");
  notify_suspendresume(1);
}

t_qor_int sched_ignorecancel(t_qor_int flag) {
  char previous = sched_load(&g_qor_inadvise);
  sched_store(&g_qor_inadvise, (char)(flag ? 1 : 0));
  // The two flags part here: with 0, g_qor_inadvise has already dropped, while the ignore flag
  // stays up until lift_ignorecancel runs 1000 ms later.
  if (flag)
    s_sched_ignorecmdperiod.store(1);
  else
    schedule_delay(nullptr, QOR_METHOD(lift_ignorecancel), 1000, nullptr, 0, nullptr);
  return previous;
}

t_qor_int isr(void) { return systhread_istimerthread() ? 1 : 0; }

// ---- Purge bits ------------------------------------------------------------

t_qor_int sched_purge_get(t_object *x) {
  if (!is_object(x)) {
    object_error(nullptr, "trying to get purgebit on non object");
    return 0;
  }
  t_class *c = object_class(x);
  // The bit belongs to the class, so all its instances give the same answer.
  return c && (__atomic_load_n(&c->c_flags, __ATOMIC_ACQUIRE) & QOR_CLASS_PURGE) ? 1 : 0;
}

void sched_purge_set(t_object *x) {
  if (!is_object(x)) {
    error("trying to set purgebit on non object");
    return;
  }
  t_class *c = object_class(x);
  // An atomic OR keeps flag bits that another thread sets at the same moment; a plain read and
  // write could lose them.
  if (c) __atomic_fetch_or(&c->c_flags, (t_qor_uint)QOR_CLASS_PURGE, __ATOMIC_ACQ_REL);
}

// The object's own scheduler is found before its extension goes; the global
// and main-thread schedulers are purged as well.
void sched_purge_object(t_object *x) {
  if (!is_object(x) || !sched_purge_get(x)) return;
  t_scheduler *own = scheduler_fromobject(x);
  t_scheduler *global = sched_global();
  t_scheduler *mainthread = sched_mainthread();
  scheduler_purgeclocks(own, x);
  // Skipped when the object already runs on the global scheduler, whose clocks the line above has
  // purged.
  if (global != own) scheduler_purgeclocks(global, x);
  // The main-thread scheduler is null until it is first asked for.
  if (mainthread && mainthread != own) scheduler_purgeclocks(mainthread, x);
  sched_purgeqelems(x);
}

// ---- Diagnostics and legacy entries ----------------------------------------

void sched_abort(void) {
  // Puts the stack check on the low-priority queue instead of running it inside the caller.
  defer_low(nullptr, QOR_METHOD(stackouch), nullptr, 0, nullptr);
}

void sched_ouch(void) {}
void sched_printthreads(void) {}
