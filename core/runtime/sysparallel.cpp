// Parallel tasks and their workers: classes, making, choosing the pool and
// executing.
#include "core/runtime/sysparallel.h"

#include <sched.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysparallel_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"

// Runs one procedure on several workers, using pool threads and the calling thread.
// sysparallel_init makes the two classes and three shared pools once, and both constructors call
// it. A task owns its workers and, once own_pool has made one, a private pool; each worker holds
// copies of the data and procedure, so the task's setters pass changes on to them. To spread a
// run, sysparallel_task_execute picks a pool by priority, claims it, hands out all workers but the
// last, runs that one itself and then finishes the pool.
t_qor_int g_parallel_host_multithreads_low = 0;
// Nonzero keeps tasks of this priority off the shared pool. With these defaults low tasks share
// _pool_low, while medium and high ones get a pool of their own.
t_qor_int g_parallel_host_multithreads_med = 1;
t_qor_int g_parallel_host_multithreads_high = 1;
// Decides what a task kept off the shared pools gets: its own pool, or none, which leaves a single
// worker on the caller.
t_qor_int g_parallel_host_task_owns_threadpool = 1;

namespace {

using qor_method::as_method;

std::once_flag s_init_once;
t_class *s_task_class = nullptr;
t_class *s_worker_class = nullptr;
t_sysparallel_pool *_pool_low = nullptr;
t_sysparallel_pool *_pool_med = nullptr;
t_sysparallel_pool *_pool_high = nullptr;
// 0 means no override; the count is then asked of the system.
std::atomic<t_qor_int> s_processorcount_override{0};

// Times are doubles in the object but read and written as longs (ms).
t_qor_err get_time(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (!ac || !av || atom_alloc(ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  // The attribute carries the field's byte offset, so one getter serves both times in both
  // classes.
  auto *time = (double *)((char *)x + attr_offset_getoffset(attr));
  atom_setlong(*av, (t_qor_int)*time);
  *ac = 1;
  return QOR_ERR_NONE;
}

t_qor_err set_time(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // Without arguments the field keeps its value and the call still succeeds.
  if (ac > 0 && av) *(double *)((char *)x + attr_offset_getoffset(attr)) = atom_getfloat(av);
  return QOR_ERR_NONE;
}

void add_attr(t_class *c, t_object *attr) {
  if (attr) class_addattr(c, attr);
}

void add_time_attrs(t_class *c, size_t begin, size_t end) {
  t_symbol *longtype = gensym("long");
  add_attr(c, attr_offset_new("begintime", longtype, 0, as_method(get_time), as_method(set_time), (t_qor_int)begin));
  add_attr(c, attr_offset_new("endtime", longtype, 0, as_method(get_time), as_method(set_time), (t_qor_int)end));
}

void *task_new_method(void *data, t_sysparallel_workerproc proc, t_qor_int count) {
  return sysparallel_task_new(data, proc, count);
}

void make_classes() {
  t_symbol *nobox = gensym("nobox");
  t_class *c = class_new("sysparallel_task", as_method(task_new_method), as_method(sysparallel_task_free),
                         (t_qor_int)sizeof(t_sysparallel_task), nullptr, A_CANT, 0);
  if (c) {
    class_obexoffset_set(c, offsetof(t_sysparallel_task, obex));
    class_addmethod(c, as_method(sysparallel_task_execute), "execute", 0);
    class_addmethod(c, as_method(sysparallel_task_cancel), "cancel", 0);
    class_addmethod(c, as_method(sysparallel_task_workerproc), "workerproc", A_CANT, 0);
    class_addmethod(c, as_method(sysparallel_task_data), "data", A_CANT, 0);
    add_attr(c, attr_offset_new("priority", gensym("char"), 0, nullptr, nullptr,
                                offsetof(t_sysparallel_task, priority)));
    add_attr(c, attr_offset_new("benchmark", gensym("char"), 0, nullptr, nullptr,
                                offsetof(t_sysparallel_task, benchmark)));
    add_attr(c, attr_offset_new("iteration", gensym("long"), 0, nullptr, nullptr,
                                offsetof(t_sysparallel_task, iteration)));
    add_time_attrs(c, offsetof(t_sysparallel_task, begintime), offsetof(t_sysparallel_task, endtime));
    class_register(nobox, c);
    // Set only once the class is registered; while it is null, sysparallel_task_new answers null.
    s_task_class = c;
  }
  c = class_new("sysparallel_worker", as_method(sysparallel_worker_new), as_method(sysparallel_worker_free),
                (t_qor_int)sizeof(t_sysparallel_worker), nullptr, A_CANT, 0);
  if (c) {
    class_obexoffset_set(c, offsetof(t_sysparallel_worker, obex));
    class_addmethod(c, as_method(sysparallel_worker_execute), "execute", 0);
    add_attr(c, attr_offset_new("id", gensym("long"), 0, nullptr, nullptr, offsetof(t_sysparallel_worker, id)));
    add_time_attrs(c, offsetof(t_sysparallel_worker, begintime), offsetof(t_sysparallel_worker, endtime));
    class_register(nobox, c);
    s_worker_class = c;
  }
}

// Prefers the processors this process may run on: limited to 4 of 16, it answers 4. The online
// count is the fallback and 1 the last resort, so callers can rely on at least one.
t_qor_int system_processorcount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (t_qor_int)n : 1;
}

// Zero or less asks for one worker per processor; the result is then cut to max.
t_qor_int capped_count(t_qor_int count, t_qor_int max) {
  if (count <= 0) count = sysparallel_processorcount();
  return count < max ? count : max;
}

// The pool is made on first need and kept for later runs, until sysparallel_task_free.
t_sysparallel_pool *own_pool(t_sysparallel_task *task) {
  if (!task->pool) task->pool = sysparallel_pool_new();
  return task->pool;
}

// With benchmarking off both times are stored as 0, so their difference is 0 too.
double now_if(bool benchmark) { return benchmark ? systimer_gettime() : 0.0; }

}  // namespace

void sysparallel_init(void) {
  // Threads that arrive during the first call wait here until the classes and pools have been set
  // up.
  std::call_once(s_init_once, [] {
    make_classes();
    g_parallel_host_multithreads_low = 0;
    g_parallel_host_multithreads_med = 1;
    g_parallel_host_multithreads_high = 1;
    g_parallel_host_task_owns_threadpool = 1;
    _pool_low = sysparallel_pool_new();
    _pool_med = sysparallel_pool_new();
    _pool_high = sysparallel_pool_new();
  });
}

t_qor_int sysparallel_processorcount(void) {
  t_qor_int n = s_processorcount_override.load();
  return n > 0 ? n : system_processorcount();
}

void sysparallel_setprocessorcount(t_qor_int count) { s_processorcount_override.store(count > 0 ? count : 0); }

t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_workerproc workerproc, t_qor_int count) {
  sysparallel_init();
  if (!workerproc || !s_task_class) return nullptr;
  count = capped_count(count, SYSPARALLEL_MAX_WORKERS);
  auto *task = (t_sysparallel_task *)object_alloc(s_task_class);
  if (!task) return nullptr;
  task->data = data;
  task->workerproc = workerproc;
  // Full length and zeroed whatever count is, so sysparallel_task_free can test every slot even
  // after a partial build.
  task->workers = (t_sysparallel_worker **)sysmem_newptrclear(SYSPARALLEL_MAX_WORKERS * sizeof(void *));
  bool ok = task->workers != nullptr;
  for (t_qor_int i = 0; ok && i < count; i++) {
    t_sysparallel_worker *w = sysparallel_worker_new(data, workerproc, task);
    if (w) w->id = i;
    task->workers[i] = w;
    // Counts the workers really made: if the third fails it stays at 2, and the loops in the
    // setters never meet a null slot.
    task->maxworkercount = i + (w ? 1 : 0);
    ok = w != nullptr;
  }
  if (!ok) {
    // Leads to sysparallel_task_free, the class's free method, which releases the workers made so
    // far.
    object_free(task);
    return nullptr;
  }
  task->workercount = count;
  return task;
}

void sysparallel_task_free(t_sysparallel_task *task) {
  if (!task) return;
  // Only own_pool puts a pool here, so a shared pool is never freed with a task.
  sysparallel_pool_free(task->pool);
  task->pool = nullptr;
  if (task->workers) {
    for (t_qor_int i = 0; i < SYSPARALLEL_MAX_WORKERS; i++)
      if (task->workers[i]) object_free(task->workers[i]);
    sysmem_freeptr(task->workers);
    task->workers = nullptr;
  }
}

t_qor_err sysparallel_task_workercount(t_sysparallel_task *task, t_qor_int count) {
  if (!task) return QOR_ERR_INVALID_PTR;
  // With 4 workers made, -3 gives 3 and 9 gives 4; 0 asks for the processor count, again at most
  // 4. Workers are neither made nor freed here.
  count = count < 0 ? -count : count;
  task->workercount = capped_count(count, task->maxworkercount);
  return QOR_ERR_NONE;
}

t_qor_err sysparallel_task_data(t_sysparallel_task *task, void *data) {
  if (!task) return QOR_ERR_INVALID_PTR;
  task->data = data;
  // Workers beyond workercount are updated too, so raising the count later does not bring back an
  // old data pointer.
  for (t_qor_int i = 0; i < task->maxworkercount; i++) task->workers[i]->data = data;
  return QOR_ERR_NONE;
}

t_qor_err sysparallel_task_workerproc(t_sysparallel_task *task, t_sysparallel_workerproc workerproc) {
  if (!task) return QOR_ERR_INVALID_PTR;
  task->workerproc = workerproc;
  for (t_qor_int i = 0; i < task->maxworkercount; i++) task->workers[i]->workerproc = workerproc;
  return QOR_ERR_NONE;
}

// The own-pool bits win over the global settings. Otherwise the value must equal the medium or
// high constant exactly, and another value follows the low rule. Null means the task runs without
// pool threads.
t_sysparallel_pool *sysparallel_task_getpool(t_sysparallel_task *task) {
  // char may be signed; the cast keeps a set top bit from making the value negative in the
  // compares below.
  auto priority = (unsigned char)task->priority;
  if (priority & (SYSPARALLEL_PRIORITY_OWNPOOL | SYSPARALLEL_PRIORITY_OWNPOOL2)) {
    if (priority & SYSPARALLEL_PRIORITY_HIGH) sysparallel_get_threadpolicy_high();
    return own_pool(task);
  }
  t_sysparallel_pool *shared = nullptr;
  if (priority == SYSPARALLEL_PRIORITY_MEDIUM) {
    if (!g_parallel_host_multithreads_med) shared = _pool_med;
  } else if (priority == SYSPARALLEL_PRIORITY_HIGH) {
    sysparallel_get_threadpolicy_high();
    if (!g_parallel_host_multithreads_high) shared = _pool_high;
  } else if (!g_parallel_host_multithreads_low) {
    shared = _pool_low;
  }
  if (shared) return shared;
  return g_parallel_host_task_owns_threadpool ? own_pool(task) : nullptr;
}

// Every worker runs: one whose pool thread cannot be made runs on the caller.
t_qor_err sysparallel_task_execute(t_sysparallel_task *task) {
  if (!task || !task->workers || task->maxworkercount < 1) return QOR_ERR_GENERIC;
  t_sysparallel_pool *pool = sysparallel_task_getpool(task);
  t_qor_int saved = task->workercount;
  // Without a pool there are no threads to hand work to, so one worker runs, on the caller.
  t_qor_int count = pool ? task->workercount : 1;
  if (count < 1) count = 1;
  if (count > task->maxworkercount) count = task->maxworkercount;
  bool spread = count >= 2 && !(task->flags & SYSPARALLEL_FLAG_CALLERONLY);
  // One thread fewer than there are workers is claimed, as the caller runs the last one: 4 workers
  // need 3 threads. A run that is not spread still gives way when the pool is already claimed.
  bool busy = pool && (spread ? !sysparallel_pool_claim(pool, count - 1) : sysparallel_pool_isclaimed(pool));
  // Refused before the times are touched, so the figures of the previous run stay.
  if (busy) return QOR_ERR_GENERIC;
  bool bench = task->benchmark != 0;
  task->begintime = now_if(bench);
  // At most count - 1 entries are used, and count cannot exceed SYSPARALLEL_MAX_WORKERS.
  t_sysparallel_worker *leftover[SYSPARALLEL_MAX_WORKERS];
  t_qor_int leftovers = 0;
  if (spread)
    for (t_qor_int i = 0; i < count - 1; i++)
      if (!sysparallel_pool_dispatch(pool, i, task->workers[i])) leftover[leftovers++] = task->workers[i];
  // Workers 0 to count - 2 have been offered to pool threads by now; the caller does its own share
  // before those that found no thread.
  sysparallel_worker_execute(task->workers[count - 1]);
  for (t_qor_int i = 0; i < leftovers; i++) sysparallel_worker_execute(leftover[i]);
  if (spread) sysparallel_pool_finish(pool);
  task->endtime = now_if(bench);
  // Puts back the count from the start, should a worker procedure have changed it during the run.
  task->workercount = saved;
  return QOR_ERR_NONE;
}

t_qor_err sysparallel_task_cancel(t_sysparallel_task *task) {
  if (!task) return QOR_ERR_INVALID_PTR;
  // Only raises the flag: procedures already running are not interrupted and must look at it
  // themselves. The release order lets a reader that acquires the flag also see what the
  // cancelling thread wrote before it.
  __atomic_store_n(&task->cancel, 1, __ATOMIC_RELEASE);
  return QOR_ERR_NONE;
}

void sysparallel_task_benchprint(t_sysparallel_task *task) {
  if (!task) return;
  post("SYSPARALLEL BENCH");
  post("PROCESSOR COUNT: %d", (int)sysparallel_processorcount());
  post("WORKER COUNT: %d", (int)task->workercount);
  post("TOTAL TASK TIME:  %f", task->endtime - task->begintime);
  double sum = 0;
  for (t_qor_int i = 0; i < task->workercount; i++) {
    t_sysparallel_worker *w = task->workers ? task->workers[i] : nullptr;
    if (!w) {
      post("error trying to print worker[%d]", (int)i);
      continue;
    }
    post("WORKER[%d] TIME:  %f", (int)i, w->endtime - w->begintime);
    sum += w->endtime - w->begintime;
  }
  // The test avoids a division by zero when workercount is 0.
  post("AVERAGE WORKER TIME: %f", task->workercount ? sum / task->workercount : 0.0);
}

t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_workerproc workerproc,
                                             t_sysparallel_task *task) {
  sysparallel_init();
  // Null data is refused, so sysparallel_task_new given null data cannot make its first worker and
  // answers null as well.
  if (!data || !workerproc || !s_worker_class) return nullptr;
  auto *w = (t_sysparallel_worker *)object_alloc(s_worker_class);
  if (!w) return nullptr;
  w->data = data;
  w->workerproc = workerproc;
  // A back pointer without ownership; the task frees its workers, not the reverse.
  w->task = task;
  return w;
}

t_qor_err sysparallel_worker_execute(t_sysparallel_worker *worker) {
  if (!worker || !worker->workerproc) return QOR_ERR_INVALID_PTR;
  // A worker may have no task, in which case it is not timed.
  bool bench = worker->task && worker->task->benchmark;
  worker->begintime = now_if(bench);
  // The procedure is given the worker rather than the data, and reaches data, id and task through
  // it.
  worker->workerproc(worker);
  worker->endtime = now_if(bench);
  return QOR_ERR_NONE;
}

// A worker owns neither its data nor its task, so there is nothing to release.
void sysparallel_worker_free(t_sysparallel_worker *) {}
