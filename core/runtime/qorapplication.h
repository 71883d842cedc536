// The kernel object "qorapplication" (nobox), bound to the symbol
// "qorapplication": it carries the application's event timer, which runs one
// main-thread tick every `eventinterval` ms of the qor receiver, and the
// nested run loop ("run" and "quit").
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _qorapplication {
  t_object a_ob;
  t_qor_int a_runcount;  // nested run loops
  void *a_timer;           // the event timer, made on first need
  void *a_application;     // the toolkit application that owns it
} t_qorapplication;

QOR_API void qorapplication_initclass(void);
QOR_API void *qorapplication_new(void);
QOR_API void qorapplication_free(t_qorapplication *x);
// Makes the instance for the application and starts its event timer.
QOR_API t_qorapplication *qorapplication_init(void *application);
// The instance made by qorapplication_init (null before).
QOR_API t_qorapplication *qorapplication_instance(void);
QOR_API void qorapplication_setupeventtimer(t_qorapplication *x);
QOR_API void qorapplication_destroyeventtimer(t_qorapplication *x);
// The event timer's period in ms while it ticks (it sleeps without work); 0
// when there is no timer.
QOR_API t_qor_int qorapplication_timerinterval(t_qorapplication *x);
QOR_API void *qorapplication_notify(t_qorapplication *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
QOR_API void *qorapplication_run(t_qorapplication *x);
QOR_API void *qorapplication_quit(t_qorapplication *x, t_qor_int flag);
// Stops the timer and frees the instance (application shutdown).
QOR_API void qorapplication_release(void);
// A function the event timer calls before each tick (null: none); while it
// answers nonzero the timer ticks on, with or without other work.
// Wakes the toolkit's event loop and so the event timer; safe in a signal
// handler and from any thread.
QOR_API void qorapplication_wakeloop(void);
QOR_API void qorapplication_settickhook(t_qor_int (*fn)(void));

QOR_END_C
