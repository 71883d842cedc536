// Clocks: setting into a scheduler's sorted list, unsetting, every-time
// clocks, running one, and the logical time seen by the calling thread.
#include "core/runtime/clock.h"
#include "core/objects/dispatch.h"

#include <mutex>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/object.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/tick.h"
#include "core/objects/symbol.h"

namespace {

// Keeps timed callbacks on linked lists owned by schedulers. Every setter for a time or delay ends
// in clock_insert2, which places the clock by due time; every-time clocks go on a separate,
// unsorted list. A clock is on at most one list, recorded in c_head, and list changes happen
// between sched_lock_clocks and sched_unlock_clocks. clock_execute makes the call itself but does
// not take the clock off its list.
t_class *s_clock_class = nullptr;
std::once_flag s_clock_once;

// The free method: unset, and no longer one of its scheduler's clocks.
void clock_release(t_clock *x) {
  clock_unset(x);
  sched_clock_detach(x);
}

void clock_initclass() {
  std::call_once(s_clock_once, [] {
    s_clock_class = class_new("clock", nullptr, QOR_METHOD(clock_release), sizeof(t_clock), nullptr, 0);
    // Publishes the function through a symbol, so it can be found by name once the first clock has
    // been made.
    gensym("clock_setowner")->s_thing = (t_object *)(void *)clock_setowner;
  });
}

// A clock without a scheduler uses the global one; now_of then reads the takeover time instead.
t_scheduler *scheduler_of(t_clock *x) { return x->c_sched ? x->c_sched : sched_global(); }

double now_of(t_clock *x) {
  if (!x->c_sched) return sched_takeover_time();
  double t = 0.0;
  scheduler_gettime(x->c_sched, &t);
  return t;
}

}  // namespace

// ---- List links (the list's region is held) --------------------------------

void clock_unlink_locked(t_clock *c) {
  // Requires a non-null c_head, so callers test it first. Walking the links rather than the clocks
  // lets the first entry be removed like any other.
  t_clock **pp = c->c_head;
  while (*pp && *pp != c) pp = &(*pp)->c_next;
  if (*pp) *pp = c->c_next;
  c->c_next = nullptr;
  c->c_head = nullptr;
}

// Equal due times keep the order in which they were set: with 10, 20, 20 in the list, a new 20
// goes last.
void clock_link_sorted_locked(t_clock **head, t_clock *c, double due) {
  t_clock **pp = head;
  while (*pp && (*pp)->c_time <= due) pp = &(*pp)->c_next;
  c->c_next = *pp;
  *pp = c;
  c->c_head = head;
  c->c_time = due;
}

// Leaves each clock unset but allocated; their owners still free them.
void clock_list_empty_locked(t_clock **head) {
  while (t_clock *c = *head) {
    *head = c->c_next;
    c->c_next = nullptr;
    c->c_head = nullptr;
  }
}

// ---- Making and freeing ----------------------------------------------------

t_clock *clock_new(void *owner, method fn) {
  return clock_new_withscheduler(owner, fn, scheduler_fromobject((t_object *)owner));
}

t_clock *clock_new_withscheduler(void *owner, method fn, t_scheduler *scheduler) {
  if (!scheduler) {
    error("clock_new_withscheduler: no scheduler");
    return nullptr;
  }
  clock_initclass();
  t_clock *x = (t_clock *)object_alloc(s_clock_class);
  if (!x) return nullptr;
  x->c_next = nullptr;
  x->c_owner = owner;
  x->c_fn = fn;
  x->c_spare = 0;
  x->c_head = nullptr;
  x->c_time = 0.0;
  x->c_logical = 0.0;
  x->c_sched = scheduler;
  x->c_purgeowner = nullptr;
  sched_clock_attach(x);
  return x;
}

// Freeing through object_free runs clock_release, the free method given to the class.
void clock_free(t_object *x) {
  if (x) object_free(x);
}

// A null owner removes the earlier link. The clock's callback argument, c_owner, is not changed.
void clock_setowner(t_clock *x, t_object *owner) {
  if (!x) return;
  t_scheduler *s = scheduler_of(x);
  t_scheduler *holder = sched_lock_clocks(s);
  x->c_purgeowner = owner;
  sched_unlock_clocks(s, holder);
  if (owner) sched_purge_set(owner);
}

// ---- Setting ---------------------------------------------------------------

void clock_insert2(t_clock *x, double time, double offset) {
  if (!x) return;
  t_scheduler *s = scheduler_of(x);
  t_scheduler *holder = sched_lock_clocks(s);
  // Setting a clock again moves it instead of queuing it twice. The test must be made under the
  // lock, because c_head changes there.
  if (x->c_head) clock_unlink_locked(x);
  x->c_logical = time;
  // Time 100 with offset 5 stores 100 as the logical time and sorts the clock at 105.
  clock_link_sorted_locked(&holder->s_clocks, x, time + offset);
  sched_unlock_clocks(s, holder);
  qor_tick_wake();
}

void clock_fdelay2(t_clock *x, double delay, double offset) {
  if (!x) return;
  // A negative delay means now; the offset is not limited and can still place the due time in the
  // past.
  if (delay < 0.0) delay = 0.0;
  clock_insert2(x, now_of(x) + delay, offset);
}

void clock_fdelay(t_clock *x, double milliseconds) { clock_fdelay2(x, milliseconds, 0.0); }
void clock_delay(t_clock *x, t_qor_int milliseconds) { clock_fdelay2(x, (double)milliseconds, 0.0); }
void clock_fset2(t_clock *x, double time, double offset) { clock_insert2(x, time, offset); }
void clock_fset(t_clock *x, double time) { clock_insert2(x, time, 0.0); }
void clock_insert(t_clock *x, double time) { clock_insert2(x, time, 0.0); }
void clock_set(t_clock *x, t_qor_int time) { clock_insert2(x, (double)time, 0.0); }

void clock_unset(t_clock *x) {
  if (!x) return;
  t_scheduler *s = scheduler_of(x);
  t_scheduler *holder = sched_lock_clocks(s);
  if (x->c_head) clock_unlink_locked(x);
  sched_unlock_clocks(s, holder);
}

void clock_everytime_set(t_clock *x) {
  if (!x) return;
  t_scheduler *s = scheduler_of(x);
  t_scheduler *holder = sched_lock_clocks(s);
  if (x->c_head) clock_unlink_locked(x);
  x->c_next = s->s_everytime;
  s->s_everytime = x;
  // Recording this head lets clock_unset remove the clock from here as it does from the sorted
  // list.
  x->c_head = &s->s_everytime;
  sched_unlock_clocks(s, holder);
  qor_tick_wake();
}

// ---- Running ---------------------------------------------------------------

// The clock is not touched after its function returns: the function may free it.
void clock_execute(t_clock *x) {
  void *owner = x->c_owner;
  method fn = x->c_fn;
  // The context is opened and closed even for a null function, so begin and end stay paired.
  eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, owner);
  if (fn) dispatch_call(fn, owner);
  eventcontext_end();
}

// ---- Time ------------------------------------------------------------------

double clock_gettime_ms(void) {
  // Until a global scheduler exists there is no scheduler time to ask for.
  if (!sched_load(&g_global_scheduler)) return sched_takeover_time();
  double t = 0.0;
  scheduler_gettime(scheduler_get(), &t);
  return t;
}

void clock_getftime(double *time) {
  if (time) *time = clock_gettime_ms();
}

void object_getftime(t_object *o, double *time) {
  if (!time) return;
  scheduler_gettime(scheduler_fromobject(o), time);
}

// Milliseconds wrap as the 32-bit long does.
t_qor_int gettime(void) { return (t_qor_int)(uint32_t)(int64_t)clock_gettime_ms(); }
// Gives the same wrapped value as gettime, not a separate clock.
t_qor_int getschedtime(void) { return gettime(); }
void clock_xset(t_clock *x, t_qor_int time) { clock_set(x, time); }
void clock_xdelay(t_clock *x, t_qor_int milliseconds) { clock_delay(x, milliseconds); }
void clock_xunset(t_clock *x) { clock_unset(x); }
