// The stack guard's slow paths: computing a thread's limit, recording an
// overflow, disabling the outlets of a top-level patcher until its error
// message is dismissed, and the scheduler's stack-overflow alert.
#include "core/objects/method_cast_private.h"
#include "core/objects/object_live_private.h"
#include "core/objects/stackguard.h"

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/ouch.h"
#include "core/objects/outlet.h"
#include "core/runtime/qelem.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "core/objects/objects_hooks.h"

__thread t_outlet_threadrecord s_outlet_threadrecord = {0, OUTLET_LIMIT_UNSET, nullptr, 0};
int32_t s_outlet_insideoverflow = 0;
t_object *g_qor_overflow_owner = nullptr;

namespace {

using qor_method::as_method;

using qor_object::is_object;

void set_overflow_owner(t_object *x) { __atomic_store_n(&g_qor_overflow_owner, x, __ATOMIC_RELAXED); }

// ---- The listener that re-enables a patcher's outlets ----------------------

const char *const k_disabled_text = "stack overflow -- outlets are disabled until this message is cleared";

typedef struct outlet_error_listener {
  t_object ob;
  t_object *patcher;  // the top-level patcher whose outlets are off
  t_object *object;   // the object that overflowed
  t_qelem *qelem;     // shows the message on the main thread
} t_outlet_error_listener;

void listener_show(t_outlet_error_listener *x) {
  objhook_patcher_error_obtrusive_owner(x->patcher, x->object, k_disabled_text, &x->ob, nullptr);
}

void listener_errordismissed(t_outlet_error_listener *x) { object_free(x); }

void listener_free(t_outlet_error_listener *x) {
  objhook_patcher_outletsdisabled_exchange(x->patcher, 0);
  outlet_insideoverflow_decrement();
  qelem_free(x->qelem);
}

t_class *listener_class() {
  static t_class *const c = [] {
    t_class *k = class_new("outlet_error_listener", nullptr, as_method(listener_free),
                           sizeof(t_outlet_error_listener), nullptr, 0);
    if (!k) return k;
    class_addmethod(k, as_method(listener_errordismissed), "errordismissed", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

// ---- Process-wide state ----------------------------------------------------

void outlet_resume(void) {
  set_overflow_owner(nullptr);
  __atomic_store_n(&s_outlet_insideoverflow, 0, __ATOMIC_RELAXED);
}

void outlet_insideoverflow_increment(void) {
  __atomic_add_fetch(&s_outlet_insideoverflow, 1, __ATOMIC_RELAXED);
}

// outlet_resume may have cleared the count under a pending condition: the
// count never goes negative, which would leave every send on its slow path.
void outlet_insideoverflow_decrement(void) {
  int32_t n = __atomic_load_n(&s_outlet_insideoverflow, __ATOMIC_RELAXED);
  while (n > 0 && !__atomic_compare_exchange_n(&s_outlet_insideoverflow, &n, n - 1, true, __ATOMIC_RELAXED,
                                               __ATOMIC_RELAXED)) {
  }
}

t_object *object_top_patcher(t_object *x) {
  static t_symbol *const ps_P = gensym("#P");
  if (!is_object(x)) return nullptr;
  t_object *p = nullptr;
  object_obex_lookup(x, ps_P, &p);
  if (!p && objhook_ispatcher(x)) p = x;
  return p ? objhook_patcher_gettoppatcher(p) : nullptr;
}

t_qor_int object_patcher_outletsdisabled(t_object *x) {
  t_object *top = object_top_patcher(x);
  return top && objhook_patcher_outletsdisabled_get(top);
}

void object_patcher_disableoutlets(t_object *x) {
  t_object *top = object_top_patcher(x);
  if (!top || objhook_patcher_outletsdisabled_exchange(top, 1)) return;
  outlet_insideoverflow_increment();
  t_class *c = listener_class();
  t_outlet_error_listener *l = c ? (t_outlet_error_listener *)object_alloc(c) : nullptr;
  if (!l) return;  // the outlets stay off: better than a crash
  l->patcher = top;
  l->object = x;
  l->qelem = qelem_new(l, as_method(listener_show));
  qelem_set(l->qelem);
}

void outlet_thread_destroy(void) { s_outlet_threadrecord = {0, OUTLET_LIMIT_UNSET, nullptr, 0}; }

// ---- The send frame's slow paths -------------------------------------------

t_qor_int outlet_guard_blocked(t_outlet *o, t_outlet_threadrecord *r) {
  return r->overflow || object_patcher_outletsdisabled(o->owner);
}

t_qor_int outlet_guard_overflow(t_outlet *o, t_outlet_threadrecord *r, char *probe) {
  if (r->limit == OUTLET_LIMIT_UNSET) {
    r->limit = (uintptr_t)systhread_getstackbase();
    if ((uintptr_t)probe > r->limit) return 0;
  }
  r->overflow_owner = o->owner;
  set_overflow_owner(o->owner);
  if (!r->overflow) {
    r->overflow = 1;
    outlet_insideoverflow_increment();
  }
  if (--r->depth == 0) outlet_guard_unwound(r);
  return 1;
}

void outlet_guard_unwound(t_outlet_threadrecord *r) {
  object_patcher_disableoutlets(r->overflow_owner);
  r->overflow = 0;
  outlet_insideoverflow_decrement();
}

// ---- The scheduler's alert -------------------------------------------------

void stackouch(void) {
  t_object *owner = __atomic_load_n(&g_qor_overflow_owner, __ATOMIC_RELAXED);
  if (is_object(owner)) {
    object_error(owner, "this object was involved in a stack overflow");
    ouch_alert("Stack overflow.",
               "Objects are probably connected in a loop. "
               "Choose Resume to restart the scheduler.");
  } else {
    ouchstring("Stack overflow. Choose Resume to restart the scheduler");
  }
  outlet_resume();
}
