// Clocks: timed callbacks (owner, function) on a scheduler, set by a delay
// or an absolute time in milliseconds. One clock serves any number of settings.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;

typedef struct _clock {
  t_object c_ob;
  struct _clock *c_next;       // next in the list that holds the clock
  void *c_owner;               // argument of the function
  method c_fn;
  t_qor_int c_spare;         // 0
  struct _clock **c_head;      // head of the list holding the clock; null: not set
  double c_time;               // due time (ms)
  double c_logical;            // the time the clock asked for
  struct _scheduler *c_sched;
  t_object *c_purgeowner;      // freeing this object removes the clock
} t_clock;

QOR_API t_clock *clock_new(void *owner, method fn);
QOR_API t_clock *clock_new_withscheduler(void *owner, method fn, struct _scheduler *scheduler);
QOR_API void clock_free(t_object *x);
QOR_API void clock_setowner(t_clock *x, t_object *owner);

QOR_API void clock_delay(t_clock *x, t_qor_int milliseconds);
QOR_API void clock_fdelay(t_clock *x, double milliseconds);
QOR_API void clock_fdelay2(t_clock *x, double delay, double offset);
QOR_API void clock_set(t_clock *x, t_qor_int time);
QOR_API void clock_fset(t_clock *x, double time);
QOR_API void clock_insert(t_clock *x, double time);
QOR_API void clock_fset2(t_clock *x, double time, double offset);
// The setter behind all others: logical time `time`, due at time + offset.
QOR_API void clock_insert2(t_clock *x, double time, double offset);
QOR_API void clock_unset(t_clock *x);
QOR_API void clock_everytime_set(t_clock *x);
QOR_API void clock_execute(t_clock *x);

// The logical time of the calling thread's scheduler, exported as
// "clock_gettime" (the C library's name too: a bundle that calls the C
// library's clock_gettime by that name reaches this one).
QOR_API double clock_gettime_ms(void) QOR_BUNDLE_SYMBOL("clock_gettime");
QOR_API void clock_getftime(double *time);
QOR_API void object_getftime(t_object *o, double *time);

// Legacy entry points.
QOR_API t_qor_int gettime(void);
QOR_API t_qor_int getschedtime(void);
QOR_API void clock_xset(t_clock *x, t_qor_int time);
QOR_API void clock_xdelay(t_clock *x, t_qor_int milliseconds);
QOR_API void clock_xunset(t_clock *x);

QOR_END_C
