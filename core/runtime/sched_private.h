// Kernel-internal pieces shared by the scheduler, clock, poll and queue code.
#pragma once

#include "core/runtime/clock.h"
#include "core/runtime/scheduler.h"

// Settings read by every poll and run.
t_qor_int sched_pollthrottle_get();
double sched_slop_get();

// The global scheduler, made on first use.
t_scheduler *sched_global();
// The main-thread scheduler, or null before it is first asked for.
t_scheduler *sched_mainthread();
// Locks the clock list in use for the scheduler: its own region, then the
// global scheduler's when it is chained. Answers the scheduler whose list is
// in use.
t_scheduler *sched_lock_clocks(t_scheduler *x);
void sched_unlock_clocks(t_scheduler *x, t_scheduler *holder);
// The clocks made on a scheduler of its own, so that freeing the scheduler
// hands them to the global one instead of leaving them a freed scheduler.
void sched_clock_attach(t_clock *c);
void sched_clock_detach(t_clock *c);

// Under the region of the clock's list: unlinks a set clock / links a clock
// into a sorted list behind the clocks due at the same time.
void clock_unlink_locked(t_clock *c);
void clock_link_sorted_locked(t_clock **head, t_clock *c, double due);
// Unlinks every clock of the list and marks it unset.
void clock_list_empty_locked(t_clock **head);

// Runs every clock of the scheduler's every-time list, in list order.
void scheduler_run_everytime(t_scheduler *x);

// Whether queue elements / system queue elements wait to run.
bool qelem_pending();
bool sysqelem_pending();

// The takeover record's time, read and written atomically.
double sched_takeover_time();
void sched_takeover_settime(double time);

// Queue settings and states.
t_qor_int sched_queuethrottle_get();
bool sched_queue_disabled();
bool sched_stopkey_ignored();

// Deferred call records and schedule records are told by the function of
// their queue element or clock.
bool defer_isrunner(method fn);
bool schedule_isrunner(method fn);
// Marks a deferred call kept past the freeing of its owner `x` (one not
// purged with it) so that it does not call into the freed owner.
void defer_forgetowner(void *record, t_object *x);
// The same for the deferred calls waiting on the system queue.
void sysqelem_forgetowner(t_object *x);
