// Inside the parallel tasks: the thread pools.
#pragma once

#include "core/runtime/sysparallel.h"
#include "core/runtime/systhread.h"

// One pool thread's slot.
struct sysparallel_slot {
  t_systhread thread;             // null until first used
  t_systhread_mutex mutex;
  t_systhread_cond cond;
  t_sysparallel_worker *worker;   // the worker to run
  t_qor_int state;              // SYSPARALLEL_SLOT_*
  struct _sysparallel_pool *pool;
};

enum { SYSPARALLEL_SLOT_IDLE = 0, SYSPARALLEL_SLOT_RUN = 1, SYSPARALLEL_SLOT_QUIT = 3 };

typedef struct _sysparallel_pool {
  sysparallel_slot slots[SYSPARALLEL_MAX_WORKERS];
  t_qor_int active;             // slots still running for the current execution
  t_systhread_mutex mutex;        // guards active and claimed
  t_systhread_cond cond;          // announces changes of active
  t_qor_int claimed;            // an execution owns the pool
} t_sysparallel_pool;

t_sysparallel_pool *sysparallel_pool_new(void);
// Stops and joins the pool's threads, then frees it.
void sysparallel_pool_free(t_sysparallel_pool *pool);
// Takes the pool for one execution of that many pool workers: false when
// another execution holds it.
bool sysparallel_pool_claim(t_sysparallel_pool *pool, t_qor_int workers);
bool sysparallel_pool_isclaimed(t_sysparallel_pool *pool);
// Hands the worker to an idle slot, making its thread when it has none;
// false (nothing handed over, the worker no longer counted) when the thread
// cannot be made.
bool sysparallel_pool_dispatch(t_sysparallel_pool *pool, t_qor_int slot, t_sysparallel_worker *worker);
// Waits until every dispatched worker has finished, then gives the pool up.
void sysparallel_pool_finish(t_sysparallel_pool *pool);
// Threads made so far (tests).
t_qor_int sysparallel_pool_threadcount(t_sysparallel_pool *pool);

// The pool an execution of the task uses (null: the caller runs alone).
t_sysparallel_pool *sysparallel_task_getpool(t_sysparallel_task *task);
// Reads the calling thread's scheduling policy once for high-priority workers.
void sysparallel_get_threadpolicy_high(void);
// Applies the saved policy to the calling thread (a pool thread).
void sysparallel_set_threadpolicy_high(void);
