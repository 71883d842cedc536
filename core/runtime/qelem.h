// Queue elements: reusable requests to call a function with an owner once on
// the main thread (setting twice queues once), drained first in, first out by
// the main-thread tick; and the system queue, flushed at a limited rate.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qelem {
  struct _qelem *q_next;   // next queued element
  void *q_owner;           // argument of the function
  method q_fn;
  short q_set;             // queued
  t_object *q_purgeowner;  // freeing this object removes the element
} t_qelem;

QOR_API t_qelem *qelem_new(void *owner, method fn);
QOR_API void qelem_free(t_qelem *q);
QOR_API void qelem_set(t_qelem *q);
QOR_API void qelem_front(t_qelem *q);
QOR_API void qelem_unset(t_qelem *q);
QOR_API void qelem_setowner(t_qelem *q, t_object *owner);
QOR_API void qelem_idleset(t_qelem *q);
QOR_API void qelem_idlefront(t_qelem *q);
QOR_API void qelem_idleunset(t_qelem *q);
QOR_API void qelem_idlefree(t_qelem *q);
// The queue mutex (not recursive: no queue function may be called inside).
QOR_API void qelem_critical_enter(void);
QOR_API void qelem_critical_exit(void);

// Removes the queued elements whose purge owner is the object, when its
// class has the purge bit; deferred calls among them are freed.
QOR_API void sched_purgeqelems(t_object *x);

// System queue elements (class "sysqelem" in "nobox"; "set" and "unset"
// are direct-call methods; freeing unsets). The function is called with
// (owner, element).
typedef struct _sysqelem {
  t_object s_ob;
  void *s_spare1;
  void *s_spare2;
  method s_fn;
  void *s_owner;
  t_qor_int s_set;
} t_sysqelem;

QOR_API void sysqelem_initclass(void);
QOR_API t_sysqelem *sysqelem_new(void *owner, method fn, void *spare1, void *spare2);
QOR_API void sysqelem_set(t_sysqelem *x);
QOR_API void sysqelem_unset(t_sysqelem *x);
QOR_API void sysqelem_setthrottle(t_qor_int value, t_qor_int *old);
// Minimum time between two flushes (ms), 33.333333 by default.
QOR_API extern double g_qor_flushrate;
// One flush, from the main-thread tick.
QOR_API void sysqelem_dequeue(void);

QOR_END_C
