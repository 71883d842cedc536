// The console's line queue: the throttled wake-up that posts call from any
// thread, and the drain that turns the ring's lines into rows on the main
// thread.
#include <string.h>

#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"

namespace {

bool cas_long(t_qor_int *p, t_qor_int expected, t_qor_int desired) {
  return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Ends the line under construction: into the open row when there is one
// (which is then closed), else a new row.
void end_line_closing(t_jqorwindow *x) {
  if (x->line[0]) {
    if (x->openrow)
      qorviewer_appendtorow(x->viewer, x->openrow, x->line);
    else
      qorviewer_addrow(x->viewer, x->lineobject, x->linename, x->line, x->linekind);
    x->line[0] = 0;
  }
  x->openrow = nullptr;
  x->lineobject = nullptr;
  x->linekind = 0;
  x->linename = gensym("");
}

void take_entry(t_jqorwindow *x, t_object *o, t_symbol *name, char kind, char flags, char *text) {
  if ((flags & POSTFLAG_NEWLINE) || ((flags & POSTFLAG_NEWLINE_IFOTHER) && o != x->lineobject)) end_line_closing(x);
  if (flags & POSTFLAG_TEXT) {
    if (x->line[0]) {
      strncat_zero(x->line, " ", QORWINDOW_LINE_SIZE);
      strncat_zero(x->line, text ? text : "", QORWINDOW_LINE_SIZE);
    } else {
      strncpy_zero(x->line, text ? text : "", QORWINDOW_LINE_SIZE);
    }
    x->lineobject = o;
    x->linekind = kind;
    x->linename = name ? name : gensym("");
  }
  sysmem_freeptr(text);
  if ((flags & POSTFLAG_ENDLINE) && x->line[0]) {
    if (x->openrow)
      qorviewer_appendtorow(x->viewer, x->openrow, x->line);
    else
      x->openrow = qorviewer_addrow(x->viewer, x->lineobject, x->linename, x->line, x->linekind);
    x->line[0] = 0;
  }
}

void sysdrain(t_jqorwindow *x, void *) { jqorwindow_qfn(x); }

}  // namespace

void jqorwindow_queue_init(t_jqorwindow *x) {
  x->openrow = nullptr;
  x->line[0] = 0;
  x->lineobject = nullptr;
  x->linekind = 0;
  x->linename = gensym("");
  x->drain = qelem_new(x, QOR_METHOD(jqorwindow_qfn));
  x->sysdrain = sysqelem_new(x, QOR_METHOD(sysdrain), nullptr, nullptr);
  x->wake = clock_new(x, QOR_METHOD(jqorwindow_tick));
  x->nextwake = 0;
  x->clockpending = 0;
}

void jqorwindow_queue_free(t_jqorwindow *x) {
  if (x->wake) {
    clock_unset(x->wake);
    object_free(x->wake);
  }
  if (x->drain) qelem_free(x->drain);
  if (x->sysdrain) object_free(x->sysdrain);
  x->wake = nullptr;
  x->drain = nullptr;
  x->sysdrain = nullptr;
}

// A post that finds the next wake time passed claims it with a
// compare-exchange and sets the drain; one that finds it ahead arms the
// clock once. The drain clears the pending flag before it looks at the ring
// a last time, so a line posted while it ends is never left waiting.
void jqorwindow_posted(void) {
  t_jqorwindow *x = jqorwindow_current();
  if (!x) return;
  if (__atomic_load_n(&g_qor_trace, __ATOMIC_RELAXED)) {
    sysqelem_set(x->sysdrain);
    return;
  }
  const double now = clock_gettime_ms();
  double next;
  __atomic_load(&x->nextwake, &next, __ATOMIC_SEQ_CST);
  while (now >= next) {
    double later = now + QORWINDOW_WAKE_INTERVAL;
    if (__atomic_compare_exchange(&x->nextwake, &next, &later, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
      qelem_set(x->drain);
      return;
    }
  }
  if (cas_long(&x->clockpending, 0, 1)) clock_fdelay(x->wake, next - now);
}

void jqorwindow_tick(t_jqorwindow *x) {
  double later = clock_gettime_ms() + QORWINDOW_WAKE_INTERVAL;
  __atomic_store(&x->nextwake, &later, __ATOMIC_SEQ_CST);
  qelem_set(x->drain);
}

void jqorwindow_enqueue(t_jqorwindow *, t_object *object, t_symbol *name, t_qor_int kind, t_qor_int flags,
                        const char *text) {
  console_ring_enqueue(console_ring_get(), object, name, kind, flags, text);
}

t_qor_err jqorwindow_dequeue(t_jqorwindow *, t_object **object, t_symbol **name, char *kind, char *flags,
                             char **text) {
  void *o = nullptr;
  t_qor_err err = console_ring_dequeue(console_ring_get(), &o, name, kind, flags, text);
  if (object) *object = err ? nullptr : (t_object *)o;
  return err;
}

void prepost_empty(void) {
  if (t_jqorwindow *x = jqorwindow_current()) qelem_set(x->drain);
}

void jqorwindow_qfn(t_jqorwindow *x) {
  t_console_ring *ring = console_ring_get();
  t_object *o;
  t_symbol *name;
  char kind, flags;
  char *text;
  for (t_qor_int n = 0; n < QORWINDOW_DRAIN_MAX; n++) {
    if (jqorwindow_dequeue(x, &o, &name, &kind, &flags, &text)) {
      qorviewer_flushrows(x->viewer, 1);
      __atomic_store_n(&x->clockpending, 0, __ATOMIC_SEQ_CST);
      if (console_ring_count(ring)) qelem_set(x->drain);
      return;
    }
    take_entry(x, o, name, kind, flags, text);
  }
  // The rest waits for a later pass of the run loop.
  qorviewer_flushrows(x->viewer, 1);
  qelem_set(x->drain);
}
