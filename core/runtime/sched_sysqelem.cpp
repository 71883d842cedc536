// The system queue: a linked list of "sysqelem" objects under its own
// region, flushed by the main-thread tick no more often than the flush rate
// and at most the throttle's number of elements at a time.
#include <atomic>
#include "core/objects/dispatch.h"
#include <mutex>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/critical.h"
#include "core/runtime/defer.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/tick.h"
#include "core/objects/symbol.h"
#include "timing/systimer.h"

// Lets code ask for a call that the main thread makes later. Setting an element appends it and
// wakes the tick; the flush takes elements from the front and calls each with the region released.
// After creation, s_set changes only under the region and together with the list, so it tells
// whether the element is queued. The region, list and class are made together on first use, and
// functions that may run before any element exists make sure of that first.
double g_qor_flushrate = 33.333333;

namespace {

t_class *s_sysqelem_class = nullptr;
t_linklist *s_sysqueue = nullptr;
t_critical s_sysqelem_critical = nullptr;
std::once_flag s_sysqelem_once;
std::atomic<t_qor_int> s_sysqelem_throttle{1000};
double s_lastflush = 0.0;  // main thread only

}  // namespace

void sysqelem_initclass(void) {
  std::call_once(s_sysqelem_once, [] {
    critical_new(&s_sysqelem_critical);
    s_sysqueue = linklist_new();
    linklist_flags(s_sysqueue, QOR_HOLD_DATA);
    // The unset method also serves as the free method, so freeing an element that is still queued
    // takes it off the list.
    t_class *c = class_new("sysqelem", QOR_METHOD(sysqelem_new), QOR_METHOD(sysqelem_unset), sizeof(t_sysqelem),
                           nullptr, A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sysqelem_set), "set", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sysqelem_unset), "unset", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_sysqelem_class = c;
  });
}

t_sysqelem *sysqelem_new(void *owner, method fn, void *spare1, void *spare2) {
  sysqelem_initclass();
  t_sysqelem *x = (t_sysqelem *)object_alloc(s_sysqelem_class);
  if (!x) return nullptr;
  x->s_spare1 = spare1;
  x->s_spare2 = spare2;
  x->s_fn = fn;
  x->s_owner = owner;
  x->s_set = 0;
  return x;
}

void sysqelem_set(t_sysqelem *x) {
  if (!x) return;
  critical_enter(s_sysqelem_critical);
  // An element already waiting keeps its place: three sets before a flush give one call.
  if (!x->s_set) {
    x->s_set = 1;
    linklist_append(s_sysqueue, x);
  }
  critical_exit(s_sysqelem_critical);
  // Wakes the tick after leaving the region, even when the element was already queued.
  qor_tick_wake();
}

bool sysqelem_pending() {
  sysqelem_initclass();
  critical_enter(s_sysqelem_critical);
  const bool pending = linklist_getsize(s_sysqueue) > 0;
  critical_exit(s_sysqelem_critical);
  return pending;
}

void sysqelem_unset(t_sysqelem *x) {
  if (!x) return;
  critical_enter(s_sysqelem_critical);
  if (x->s_set) {
    linklist_chuckobject(s_sysqueue, x);
    x->s_set = 0;
  }
  critical_exit(s_sysqelem_critical);
}

void sysqelem_setthrottle(t_qor_int value, t_qor_int *old) {
  if (old) *old = s_sysqelem_throttle.load();
  if (value != -1) s_sysqelem_throttle.store(value);
}

void sysqelem_dequeue(void) {
  sysqelem_initclass();
  double now = systimer_gettime();
  // With the last flush ended at 1000 and the default rate, a call at 1033 returns and one at 1034
  // goes on.
  if (now - s_lastflush <= g_qor_flushrate) return;
  const t_qor_int throttle = s_sysqelem_throttle.load();
  for (t_qor_int i = 0; i < throttle; i++) {
    critical_enter(s_sysqelem_critical);
    // The front is fetched afresh each round because the functions called may set or unset
    // elements.
    t_sysqelem *x = (t_sysqelem *)linklist_getindex(s_sysqueue, 0);
    if (!x) {
      critical_exit(s_sysqelem_critical);
      break;
    }
    linklist_chuckindex(s_sysqueue, 0);
    // Cleared before the call so that the function can set its own element again. It then joins
    // the end of the list and may run in this same flush, which the throttle keeps finite.
    x->s_set = 0;
    method fn = x->s_fn;
    void *owner = x->s_owner;
    critical_exit(s_sysqelem_critical);
    if (fn) dispatch_call(fn, owner, (void *)x);
  }
  // Taken after the calls, so the pause is counted from the end of a flush, however long it took.
  s_lastflush = systimer_gettime();
}

void sysqelem_forgetowner(t_object *x) {
  sysqelem_initclass();
  critical_enter(s_sysqelem_critical);
  t_qor_int n = linklist_getsize(s_sysqueue);
  std::vector<void *> queued((size_t)(n > 0 ? n : 0));
  // n becomes the count answered by the copy, and the loop goes no further than that.
  if (n > 0) n = linklist_makearray(s_sysqueue, queued.data(), n);
  for (t_qor_int i = 0; i < n; i++) {
    t_sysqelem *e = (t_sysqelem *)queued[(size_t)i];
    // For a deferred call the element's owner is the call record, not the object; the record is
    // what has to forget x.
    if (defer_isrunner(e->s_fn)) defer_forgetowner(e->s_owner, x);
  }
  critical_exit(s_sysqelem_critical);
}
