// Schedulers: objects with their own logical time and a list of clocks
// sorted by due time. One global scheduler, one main-thread scheduler, and
// schedulers of their own for patchers hosted with their own time line.
#pragma once

#include "core/runtime/critical.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _clock;

typedef struct _scheduler {
  t_object s_ob;
  t_object *s_owner;
  struct _clock *s_clocks;     // sorted by due time, ties in the order set
  struct _clock *s_everytime;  // run at every run, newest first
  double s_time;               // ms; read and written atomically
  t_critical s_listcrit;       // clock-list region
  t_critical s_runcrit;        // run region
  t_qor_int s_chaintoglobal; // clocks sit in the global scheduler's list
} t_scheduler;

// Flags of scheduler_run_flags.
enum {
  SCHEDULER_RUN_MAINTHREAD = 1,  // no timer-thread stack set-up
  SCHEDULER_RUN_LOCKED = 2       // the caller holds the regions
};

QOR_API extern t_scheduler *g_global_scheduler;

// Makes the class, the global scheduler and its regions (its run region is
// the global critical region). Later calls do nothing.
QOR_API void scheduler_init(void);
QOR_API void scheduler_initclass(void);
QOR_API t_scheduler *scheduler_new(void);
QOR_API void scheduler_free(t_scheduler *x);

// 1: the main-thread scheduler (made on first request); else the global one.
QOR_API t_scheduler *scheduler_getglobal(t_qor_int which);
QOR_API t_scheduler *scheduler_fromobject(t_object *o);
// The calling thread's current scheduler, or the global one.
QOR_API t_scheduler *scheduler_get(void);
QOR_API t_scheduler *scheduler_set(t_scheduler *x);

QOR_API t_scheduler *scheduler_gettime(t_scheduler *x, double *time);
QOR_API void scheduler_settime(t_scheduler *x, double time);

// The clock-list head in use and its region (the global scheduler's when
// chained). Locking always takes a scheduler's own region before the global
// one, whichever list is in use.
QOR_API struct _clock **scheduler_getclkset(t_scheduler *x);
QOR_API void scheduler_lockclocklist(t_scheduler *x);
QOR_API void scheduler_unlockclocklist(t_scheduler *x);

QOR_API t_qor_err scheduler_chaintoglobal(t_scheduler *x, t_qor_int flag);
QOR_API t_qor_int scheduler_getchaintoglobal(t_scheduler *x);
QOR_API void scheduler_shift(t_scheduler *x, double delta);
QOR_API void scheduler_run(t_scheduler *x, double time);
QOR_API void scheduler_run_flags(t_scheduler *x, double time, t_qor_int flags);
QOR_API void scheduler_tickmainthread(void);
QOR_API void scheduler_purgeclocks(t_scheduler *x, t_object *o);

QOR_END_C
