// Parallel tasks: one worker function run once per worker at the same time,
// workers 0 to n-2 on the threads of a pool and the last on the calling
// thread, returning when all have finished. Pools hold up to 64 threads made
// on first need; three shared pools serve the priorities, and tasks of some
// priorities own a pool.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define SYSPARALLEL_MAX_WORKERS 64

// Priority byte of a task.
enum e_sysparallel_priority {
  SYSPARALLEL_PRIORITY_LOW = 0,
  SYSPARALLEL_PRIORITY_MEDIUM = 4,
  SYSPARALLEL_PRIORITY_HIGH = 8,
  SYSPARALLEL_PRIORITY_OWNPOOL = 0x20,   // with 0x80: a pool of the task's own
  SYSPARALLEL_PRIORITY_OWNPOOL2 = 0x80
};

// Task flag word: run only the calling thread's worker.
#define SYSPARALLEL_FLAG_CALLERONLY 0x1

struct _sysparallel_pool;
struct _sysparallel_worker;

typedef void (*t_sysparallel_workerproc)(struct _sysparallel_worker *worker);

typedef struct _sysparallel_task {
  t_object ob;
  void *obex;
  void *data;                           // handed to the workers
  t_sysparallel_workerproc workerproc;  // called with each worker
  t_qor_int workercount;              // workers of the next execution
  struct _sysparallel_worker **workers; // SYSPARALLEL_MAX_WORKERS slots
  char priority;                        // attribute "priority"
  char benchmark;                       // attribute "benchmark": take begin and end times
  t_qor_int iteration;                // attribute "iteration", the caller's
  double begintime;                     // ms of the scheduler timer
  double endtime;
  t_qor_int cancel;                   // set by sysparallel_task_cancel
  struct _sysparallel_pool *pool;       // the task's own pool, null until needed
  t_qor_int maxworkercount;           // workers made
  t_qor_int flags;                    // SYSPARALLEL_FLAG_CALLERONLY
} t_sysparallel_task;

typedef struct _sysparallel_worker {
  t_object ob;
  void *obex;
  void *data;
  t_sysparallel_workerproc workerproc;
  t_sysparallel_task *task;
  t_qor_int id;  // attribute "id": the worker's index
  double begintime;
  double endtime;
} t_sysparallel_worker;

// Host switches, set by sysparallel_init: a set switch refuses the shared
// pool of that priority; then a task owns a pool when the last one is set.
QOR_API extern t_qor_int g_parallel_host_multithreads_low;
QOR_API extern t_qor_int g_parallel_host_multithreads_med;
QOR_API extern t_qor_int g_parallel_host_multithreads_high;
QOR_API extern t_qor_int g_parallel_host_task_owns_threadpool;

// Classes and shared pools, once.
QOR_API void sysparallel_init(void);
// Processors the system schedules this process on.
QOR_API t_qor_int sysparallel_processorcount(void);
// Replaces the processor count for tests; 0 or less restores the system's.
QOR_API void sysparallel_setprocessorcount(t_qor_int count);

// A task of count workers (0 or less: the processor count; at most 64); null
// for a null function or when a worker cannot be made (workers need data).
QOR_API t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_workerproc workerproc,
                                                 t_qor_int count);
QOR_API void sysparallel_task_free(t_sysparallel_task *task);
// min(|count|, workers made); 0 means the processor count. Answers 0.
QOR_API t_qor_err sysparallel_task_workercount(t_sysparallel_task *task, t_qor_int count);
QOR_API t_qor_err sysparallel_task_data(t_sysparallel_task *task, void *data);
QOR_API t_qor_err sysparallel_task_workerproc(t_sysparallel_task *task, t_sysparallel_workerproc workerproc);
// Runs every worker once and waits for them: 0 when each one ran, -1 when the
// chosen pool is busy with another execution (nothing ran).
QOR_API t_qor_err sysparallel_task_execute(t_sysparallel_task *task);
QOR_API t_qor_err sysparallel_task_cancel(t_sysparallel_task *task);
// Posts the task's timing.
QOR_API void sysparallel_task_benchprint(t_sysparallel_task *task);

// Null for null data or function.
QOR_API t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_workerproc workerproc,
                                                     t_sysparallel_task *task);
QOR_API t_qor_err sysparallel_worker_execute(t_sysparallel_worker *worker);
QOR_API void sysparallel_worker_free(t_sysparallel_worker *worker);

QOR_END_C
