// The message debugger: the trace loop that stops a thread in a nested event
// loop, and the commands that step, continue, abort and pause it.
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/msgstack.h"
#include "core/objects/msgstack_private.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/symbol.h"
#include "core/objects/objects_hooks.h"
#include "timing/systime.h"


using namespace qor_msgstack;

namespace {

using qor_object::is_object;

// The name is looked up afresh on each call, so a binding made or dropped later is noticed.
// Callers test for null and then skip their message.
t_object *bound(const char *name) {
  t_object *o = gensym(name)->s_thing;
  return is_object(o) ? o : nullptr;
}

t_object *application() { return bound("qorapplication"); }

void leave_loop() {
  static t_symbol *const ps_quit = gensym("quit");
  if (t_object *app = application()) object_method(app, ps_quit, (void *)0);
}

// The deadline may wrap, since it is an unsigned sum. At a clock of 1000 with an interval of 250,
// the next step is due at 1250.
void schedule_next_step() {
  __atomic_store_n(&g_msg_debug_nextsteptime,
                   systime_ms() + (t_qor_uint)__atomic_load_n(&g_msg_debug_autostepinterval, __ATOMIC_RELAXED),
                   __ATOMIC_RELAXED);
}

// Makes the patch cord of the top node pulse and records its watchpoint
// number in the node. Answers the cord, or null.
t_object *highlight(t_msg_stack *x) {
  static t_symbol *const ps_linefromobjects = gensym("linefromobjects");
  static t_symbol *const ps_pulsate = gensym("pulsate");
  static t_symbol *const ps_wiretap = gensym("wiretap");
  top_view top = read_top(x);
  if (!top.node || !is_object(top.dst)) return nullptr;
  t_object *patcher = patcher_of(top.dst);
  if (!is_object(patcher)) return nullptr;
  t_object *cord = (t_object *)object_method(patcher, ps_linefromobjects, top.src, top.dst,
                                             (void *)(intptr_t)top.outlet, (void *)(intptr_t)top.inlet);
  if (!is_object(cord)) return nullptr;
  object_method(cord, ps_pulsate, (void *)1);
  // A cord without this attribute, or with no object in it, leaves the node's breakpoint as it
  // was.
  if (object_attr_get(cord, ps_wiretap)) {
    void *watchpoint = object_attr_getobj(cord, ps_wiretap);
    if (watchpoint) top.node->breakpoint = objhook_wiretap_get_id(static_cast<t_object *>(watchpoint));
  }
  return cord;
}

}  // namespace

void msg_stack_traceloop(t_msg_stack *x) {
  static t_symbol *const ps_showdebugger = gensym("showdebugger");
  static t_symbol *const ps_run = gensym("run");
  static t_symbol *const ps_pulsate = gensym("pulsate");
  if (!x) return;
  if (t_object *qor = bound("qor")) {
    t_atom a[2];
    atom_setlong(a, 0);
    atom_setlong(a + 1, 1);
    object_method_typed(qor, ps_showdebugger, 2, a, nullptr);
  }
  set(g_msg_debug_stepping, 1);
  set(g_msg_debug_intraceloop, 1);
  // Both flags are set before this, so a viewer that asks msg_debug_canstep while handling
  // "modified" already gets 1.
  notify_modified(x);
  t_object *cord = highlight(x);
  if (get(g_msg_debug_autostep)) schedule_next_step();

  // The thread stays inside this call until "quit" ends the nested loop. With no application bound
  // there is no wait and the send goes on.
  if (t_object *app = application()) object_method(app, ps_run);

  if (__atomic_load_n(&g_qor_quit, __ATOMIC_RELAXED)) {
    set(g_msg_debug_stepping, 0);
    set(g_msg_debug_wantabort, 1);
  } else if (is_object(cord)) {
    // The cord is tested again because code run by the nested loop may have freed it.
    object_method(cord, ps_pulsate, (void *)0);
  }
  set(g_msg_debug_intraceloop, 0);
}

// ---- Commands --------------------------------------------------------------

void msg_debug_step(void) {
  // The stepping flag stays set, so the resumed thread stops again at its next target. Outside the
  // loop this does nothing.
  if (get(g_msg_debug_intraceloop)) leave_loop();
}

void msg_debug_continue(void) {
  set(g_msg_debug_stepping, 0);
  // Stepping is cleared before the loop is told to quit, so the resumed thread cannot read the old
  // value and stop again.
  msg_debug_step();
}

void msg_debug_abort(void) {
  set(g_msg_debug_stepping, 0);
  set(g_msg_debug_wantabort, 1);
  msg_debug_step();
}

void msg_debug_autocontinue(void) {
  if (!get(g_msg_debug_stepping) || !get(g_msg_debug_intraceloop)) return;
  set(g_msg_debug_stepping, 0);
  set(g_msg_debug_ignorebreaks, 1);
  leave_loop();
}

void msg_debug_pause(void) {
  // find_current never makes a stack, so a thread that has none is left alone.
  if (tracing_here() && find_current()) set(g_msg_debug_stepping, 1);
}

void msg_debug_setautostep(t_qor_int on) {
  set(g_msg_debug_autostep, on ? 1 : 0);
  // A stop that began with autostep off scheduled nothing, so the poll needs a deadline from now.
  if (on) schedule_next_step();
}

void msg_debug_pollautostep(void) {
  if (!get(g_msg_debug_autostep)) return;
  // With next at 5, just past the wrap, a clock of 4294967290 gives -11 and waits, while a clock
  // of 6 gives 1 and steps.
  t_qor_uint next = __atomic_load_n(&g_msg_debug_nextsteptime, __ATOMIC_RELAXED);
  // The millisecond count wraps at 32 bits.
  if ((int32_t)(systime_ms() - next) >= 0) msg_debug_step();
}

t_qor_int msg_debug_canstep(void) {
  // Stepping alone is not enough: msg_debug_pause sets it before the thread has reached the loop.
  return get(g_msg_debug_stepping) && get(g_msg_debug_intraceloop) ? 1 : 0;
}
