// The frame of every send (kernel-internal): depth count, stack guard,
// message debugger hooks and monitors around the delivery to each connection.
#pragma once

#include "core/objects/atom.h"
#include "core/objects/msgstack.h"
#include "core/objects/outlet_private.h"
#include "core/runtime/sched.h"
#include "core/objects/stackguard.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"

namespace qor_outlet {

inline bool rarely(bool x) { return __builtin_expect(x, 0); }

inline char load_flag(char *flag) { return __atomic_load_n(flag, __ATOMIC_RELAXED); }

inline bool insideoverflow() { return __atomic_load_n(&s_outlet_insideoverflow, __ATOMIC_RELAXED) != 0; }

// A message as the debugger and the monitors see it.
struct message {
  t_symbol *s;
  t_qor_int ac;
  t_atom *av;
};

// Whether a monitored link's monitor hears the message before delivery, in
// the delivery (only targets that understand it), or never.
enum class monitoring { before, in_delivery, none };

// Tracing applies to this send: it is on, and without pre-emption or on the
// main thread.
inline bool tracing() {
  if (!rarely(load_flag(&g_qor_trace))) return false;
  return !load_flag(&qor_preempt) || systhread_ismainthread();
}

// One level less, and the overflow handled when the thread has unwound.
inline void leave(t_outlet_threadrecord *r) {
  if (rarely(--r->depth == 0 && r->overflow)) outlet_guard_unwound(r);
}

// Pushes the send on the debugger's stack, or, while the debugger is stopped
// or aborting, unwinds the level and sets *stop. Answers the stack.
void *trace_begin(t_outlet *x, t_outlet_threadrecord *r, const message &m, bool *stop);

// A monitored link's monitor hears the message.
template <typename Msg>
__attribute__((noinline, cold)) void notify_monitor(t_dll *l, Msg msg) {
  t_atom buf[2];
  message m = msg.monitor(buf);
  dll_notify(l, ps_monitor, m.s, m.ac, m.av);
}

// The body of one send, with or without the debugger's stack. Msg describes
// the message for the debugger (trace) and the monitors (monitor);
// deliver(link) reaches one target. ReadNextFirst reads the next link before
// the call, so that a target may remove its own connection.
template <bool ReadNextFirst, monitoring Monitors, bool Tracing, typename Msg, typename Deliver>
inline void *send_body(t_outlet *x, Msg msg, Deliver deliver) {
  t_outlet_threadrecord *r = &s_outlet_threadrecord;
  if (rarely(insideoverflow()) && outlet_guard_blocked(x, r)) return nullptr;
  r->depth++;
  void *stack = nullptr;
  if (Tracing) {
    t_atom buf[2];
    bool stop = false;
    stack = trace_begin(x, r, msg.trace(buf), &stop);
    if (stop) return nullptr;
  }
  // The send's own frame: where the stack stood when it was called.
  char *probe = (char *)__builtin_dwarf_cfa();
  if (rarely((uintptr_t)probe <= r->limit) && outlet_guard_overflow(x, r, probe)) {
    if (Tracing && stack) msg_stack_obliterate(stack);
    return nullptr;
  }
  for (t_dll *l = x->connections, *next; l; l = next) {
    if (ReadNextFirst) next = l->next;
    if (Monitors == monitoring::before && rarely(l->flags & DLL_FLAG_MONITOR)) notify_monitor(l, msg);
    if (Tracing && stack) {
      message_debug_outlet_target(stack, x, l);
      if (load_flag(&g_msg_debug_wantabort)) break;
    }
    deliver(l);
    if (!ReadNextFirst) next = l->next;
    if (rarely(insideoverflow()) && outlet_guard_blocked(x, r)) break;
  }
  if (Tracing && stack) message_debug_pop_outlet(stack, x);
  leave(r);
  return (void *)1;
}

template <bool ReadNextFirst, monitoring Monitors, typename Msg, typename Deliver>
__attribute__((noinline, cold)) void *send_traced(t_outlet *x, Msg msg, Deliver deliver) {
  return send_body<ReadNextFirst, Monitors, true>(x, msg, deliver);
}

// One send. While tracing applies the send goes through the traced body, so
// the common one carries nothing of the debugger. Traced is false only to
// measure what the check costs.
template <bool ReadNextFirst, monitoring Monitors, bool Traced = true, typename Msg, typename Deliver>
inline void *send_frame(t_outlet *x, Msg msg, Deliver deliver) {
  if (rarely(!x)) return nullptr;
  if (Traced && rarely(tracing())) return send_traced<ReadNextFirst, Monitors>(x, msg, deliver);
  return send_body<ReadNextFirst, Monitors, false>(x, msg, deliver);
}

// The int message as the debugger and the monitors see it.
struct int_msg {
  t_qor_int n;
  message trace(t_atom *buf) const {
    atom_setlong(buf, n);
    return {ps_int, 1, buf};
  }
  message monitor(t_atom *buf) const { return trace(buf); }
};

}  // namespace qor_outlet
