// The low-priority queue: a singly linked FIFO behind a stub head with a
// tail pointer, under one plain mutex held only to link and unlink. Its pass
// in the main-thread tick, its purge, and the queue elements themselves.
#include "core/objects/object_live_private.h"
#include "core/objects/dispatch.h"
#include "core/runtime/qelem.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "core/runtime/console.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/object.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/legacy_install.h"
#include "core/runtime/ouch.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/tick.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

t_systhread_mutex g_qelem_critical = nullptr;
// The stub is never run or removed. An empty queue has g_sched_lastq pointing at it, which lets
// append_locked work without a special case; every removal of the last element must therefore move
// the tail back.
t_qelem g_sched_qstub = {};
t_qelem *g_sched_lastq = &g_sched_qstub;
// Set to 1 for the length of a pass. sched_isinqueue also tests for the main thread, so another
// thread asking meanwhile gets 0.
std::atomic<char> s_sched_inqueue{0};
std::once_flag s_qelem_once;

using qor_object::is_object;

// With the mutex held.
void unlink_locked(t_qelem *q) {
  // The list is singly linked, so the predecessor is found by walking from the stub. An element
  // that is not linked is left unchanged.
  t_qelem *prev = &g_sched_qstub;
  while (prev->q_next && prev->q_next != q) prev = prev->q_next;
  if (prev->q_next != q) return;
  prev->q_next = q->q_next;
  if (g_sched_lastq == q) g_sched_lastq = prev;
  q->q_next = nullptr;
}

void append_locked(t_qelem *q) {
  q->q_next = nullptr;
  g_sched_lastq->q_next = q;
  g_sched_lastq = q;
}

void push_front_locked(t_qelem *q) {
  q->q_next = g_sched_qstub.q_next;
  g_sched_qstub.q_next = q;
  if (g_sched_lastq == &g_sched_qstub) g_sched_lastq = q;
}

}  // namespace

void qelem_critical_enter(void) { systhread_mutex_newlock(&g_qelem_critical, SYSTHREAD_MUTEX_NORMAL); }
void qelem_critical_exit(void) { systhread_mutex_unlock(g_qelem_critical); }

// ---- Elements --------------------------------------------------------------

t_qelem *qelem_new(void *owner, method fn) {
  // Publishes the address of qelem_setowner through a symbol, once even when several threads
  // create elements. That s_thing is a function address, not an object to send messages to.
  std::call_once(s_qelem_once, [] { gensym("qelem_setowner")->s_thing = (t_object *)(void *)qelem_setowner; });
  t_qelem *q = (t_qelem *)sysmem_newptrclear(sizeof(t_qelem));
  if (!q) return nullptr;
  q->q_owner = owner;
  q->q_fn = fn;
  return q;
}

void qelem_free(t_qelem *q) {
  if (!q) return;
  // Without this a queued element would stay linked after its memory is released.
  qelem_unset(q);
  sysmem_freeptr(q);
}

void qelem_set(t_qelem *q) {
  if (!q) return;
  qelem_critical_enter();
  // An element already queued keeps its place; the tick is woken either way.
  if (!q->q_set) {
    q->q_set = 1;
    append_locked(q);
  }
  qelem_critical_exit();
  qor_tick_wake();
}

void qelem_front(t_qelem *q) {
  if (!q) return;
  qelem_critical_enter();
  // A queued element is moved, not linked a second time, which would corrupt the list.
  if (q->q_set) unlink_locked(q);
  q->q_set = 1;
  push_front_locked(q);
  qelem_critical_exit();
  qor_tick_wake();
}

bool qelem_pending() {
  qelem_critical_enter();
  const bool pending = g_sched_qstub.q_next != nullptr;
  qelem_critical_exit();
  return pending;
}

void qelem_unset(t_qelem *q) {
  if (!q) return;
  qelem_critical_enter();
  if (q->q_set) {
    q->q_set = 0;
    unlink_locked(q);
  }
  qelem_critical_exit();
}

void qelem_setowner(t_qelem *q, t_object *owner) {
  if (!q) return;
  qelem_critical_enter();
  q->q_purgeowner = owner;
  qelem_critical_exit();
  // sched_purgeqelems returns at once for an object without the purge mark, so setting
  // q_purgeowner alone would not be enough.
  if (owner) sched_purge_set(owner);
}

void qelem_idleset(t_qelem *q) { qelem_set(q); }
void qelem_idlefront(t_qelem *q) { qelem_front(q); }
void qelem_idleunset(t_qelem *q) { qelem_unset(q); }
void qelem_idlefree(t_qelem *q) { qelem_free(q); }

// ---- The pass --------------------------------------------------------------

t_qor_int sched_isinqueue(void) { return s_sched_inqueue.load() && systhread_ismainthread() ? 1 : 0; }

// Runs up to a throttled number of elements, unlocking the mutex around each call. The stop key is
// tested first, and the pass continues even when it stops the scheduler.
void sched_dequeue(void) {
  if (sched_queue_disabled()) return;
  if (!sched_load(&g_sched_suspended) && !sched_stopkey_ignored() && !sched_load(&g_qor_disable_schedstop) &&
      CmdPeriodDown()) {
    ouchstring("Choose Resume to restart the scheduler.");
    sched_stop();
  }
  s_sched_inqueue.store(1);
  evnum_incr();

  const t_qor_int throttle = sched_queuethrottle_get();
  qelem_critical_enter();
  // Elements queued during the pass run in a later one.
  t_qor_int n = 0;
  // Fixes the number of calls before any function runs: with 5 queued and a throttle of 3, two
  // stay for later. An element that sets itself again goes to the tail and cannot prolong the
  // pass, but one put in front by a running function takes the next of the n turns.
  for (t_qelem *q = g_sched_qstub.q_next; q && n < throttle; q = q->q_next) n++;
  for (t_qor_int i = 0; i < n; i++) {
    t_qelem *q = g_sched_qstub.q_next;
    // A function may have unset or purged waiting elements, so the queue can run dry before n
    // calls.
    if (!q) break;
    g_sched_qstub.q_next = q->q_next;
    if (g_sched_lastq == q) g_sched_lastq = &g_sched_qstub;
    q->q_next = nullptr;
    // Cleared before the call so that the function can queue its own element again.
    q->q_set = 0;
    void *owner = q->q_owner;
    method fn = q->q_fn;
    // The owner and function were copied first because from here on the element may be freed, even
    // by the function it calls. Holding the mutex would block any queue call made inside.
    qelem_critical_exit();
    eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, owner);
    if (fn) dispatch_call(fn, owner);
    eventcontext_end();
    qelem_critical_enter();
  }
  qelem_critical_exit();
  s_sched_inqueue.store(0);
}

// Nothing fills the idle queue.
void sched_idledequeue(void) {}

// ---- Purge -----------------------------------------------------------------

void sched_purgeqelems(t_object *x) {
  if (!is_object(x) || !sched_purge_get(x)) return;
  // Owners of removed deferred calls are collected here and freed after the mutex is released, so
  // that freeing them may use the queue.
  std::vector<t_object *> records;
  qelem_critical_enter();
  for (t_qelem *prev = &g_sched_qstub; prev->q_next;) {
    t_qelem *q = prev->q_next;
    if (q->q_purgeowner == x) {
      // prev stays where it is after a removal, since its new successor has yet to be checked.
      prev->q_next = q->q_next;
      if (g_sched_lastq == q) g_sched_lastq = prev;
      q->q_next = nullptr;
      q->q_set = 0;
      if (defer_isrunner(q->q_fn)) records.push_back((t_object *)q->q_owner);
      continue;
    }
    // A call kept past its owner's freeing must not read the freed owner.
    if (defer_isrunner(q->q_fn)) defer_forgetowner(q->q_owner, x);
    prev = q;
  }
  qelem_critical_exit();
  for (t_object *r : records) object_free(r);
  sysqelem_forgetowner(x);
}

void sched_printqueue(void) {
  std::vector<t_qelem *> queued;
  qelem_critical_enter();
  // Takes a snapshot so that nothing is posted under the mutex. Only the addresses are printed
  // later; the elements may be gone by then and are not read.
  for (t_qelem *q = g_sched_qstub.q_next; q; q = q->q_next) queued.push_back(q);
  qelem_critical_exit();
  for (size_t i = 0; i < queued.size(); i++)
    post("%ld: %lx", (long)i, (unsigned long)(uintptr_t)queued[i]);
}
