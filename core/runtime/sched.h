// Polling of the global scheduler and the settings and states around it:
// throttles, slop, stop and resume, suspend, overdrive, takeover by the audio
// engine, MIDI packets on the scheduler's time line, purge bits.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _scheduler;

// Overdrive: the scheduler timer thread polls the global scheduler and the
// main-thread tick does not.
QOR_API extern char qor_preempt;
// The scheduler is stopped: every poll empties the global scheduler's list.
QOR_API extern t_qor_int g_qor_ouchstop;
QOR_API extern char g_sched_suspended;
QOR_API extern char g_sched_takeover;
// A modal file dialog is open.
QOR_API extern char g_qor_inadvise;
// Preference: the stop key never stops the scheduler.
QOR_API extern char g_qor_disable_schedstop;
// Incremented by every main-thread tick.
QOR_API extern t_qor_int g_qor_serialno;
// Outlet slot that outside code may fill; gets 0 on suspend, 1 on resume.
QOR_API extern void *s_sched_suspendresume_out;

// The record shared with the outside audio engine (the thing of
// "__takeover"). The original layout has 4-byte pointer slots; here they are
// pointer-sized, in the same order.
typedef struct _sched_takeover {
  void (*takeaction)(void);        // systimer_takeaction
  void (*settakeover)(t_qor_int); // sched_set_takeover
  double time;                     // engine time in ms, 0 at start
  double rate1;                    // 44.1
  double rate1_inverse;            // 1 / 44.1
  double rate2;                    // 44.1
  double rate2_inverse;            // 1 / 44.1
  double *spare;                   // a spare double
  t_qor_int zero;                // 0
  char *preempt;                   // &qor_preempt
} t_sched_takeover;

QOR_API extern t_sched_takeover g_sched_over;

// Set-up: binds the symbols through which outside code reaches the
// scheduler and makes the system queue class.
QOR_API void sched_init(void);
QOR_API void takeover_init(void);
QOR_API void sched_start(void);
QOR_API void sched_close(void);

// Settings: the current value is written through `old`; the new value is
// stored unless it is -1.
QOR_API void sched_setpollthrottle(t_qor_int value, t_qor_int *old);
QOR_API void sched_setqueuethrottle(t_qor_int value, t_qor_int *old);
QOR_API void sched_setslop(double value, double *old);
// Nonzero disables the low-priority queue; answers the old value.
QOR_API void *sched_disablequeue(void *value);

QOR_API void sched_stop(void);
QOR_API void sched_restart(void);
QOR_API void sched_suspend(void);
QOR_API void sched_resume(void);
// Around modal file dialogs: nonzero ignores the stop key at once; 0 lifts
// the ignore one second later. Answers the previous flag.
QOR_API t_qor_int sched_ignorecancel(t_qor_int flag);
QOR_API t_qor_int sched_isinqueue(void);
QOR_API t_qor_int sched_isinpoll(void);
// Whether the caller is the timer thread.
QOR_API t_qor_int isr(void);

// Polls the global scheduler: `main` nonzero from the main thread.
QOR_API void sched_poll(t_qor_int main);
QOR_API void sched_takepoll(t_qor_int main, double *now);

QOR_API void sched_set_takeover(t_qor_int on);
QOR_API void sched_preempt(t_qor_int oldvalue, t_qor_int newvalue);

// The purge bit of an object's class: its pending clocks and queue elements
// are removed when an instance is freed.
QOR_API t_qor_int sched_purge_get(t_object *x);
QOR_API void sched_purge_set(t_object *x);
// Removes the pending clocks (on every scheduler) and queue elements whose
// purge owner is the object, when its class has the purge bit. Called when
// the object is freed.
QOR_API void sched_purge_object(t_object *x);

// One pass of the low-priority queue.
QOR_API void sched_dequeue(void);
QOR_API void sched_idledequeue(void);

// Diagnostics.
QOR_API void sched_printqueue(void);
QOR_API void sched_takedump(void);
QOR_API void sched_abort(void);
QOR_API void sched_ouch(void);
QOR_API void sched_printthreads(void);

QOR_END_C
