// Background tasks: the request and execute lists under one mutex, four
// workers woken by each request (and polling, slower while idle long),
// cancelling and joining.
#include "core/runtime/backgroundtask.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/backgroundtask_private.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// The message of a method-call request and of its completion.
struct method_call {
  t_object *target;
  t_symbol *selector;
  t_qor_int count;
  t_atom *atoms;
  t_object *completion_target;
  t_symbol *completion_selector;
  t_qor_int completion_count;
  t_atom *completion_atoms;
};

// Taken before the list mutex, never while holding it. backgroundtask_terminate keeps it while
// joining the workers, which works only because a task that queues a request passes start_once at
// the first test, without locking.
std::mutex s_start;  // starting and ending
std::atomic<bool> s_initialised{false};
std::atomic<bool> s_exiting{false};
t_systhread_mutex s_backgroundtask_mutex = nullptr;  // the lists and the count
t_linklist *s_requests = nullptr;  // queued, oldest first
t_linklist *s_executing = nullptr;
t_qor_int s_queued = 0;
t_systhread s_threads[BACKGROUNDTASK_WORKERS];
// Never destroyed: workers of a system not ended still wait on them while
// the process exits, and destroying a condition with waiters blocks for ever.
// s_posted: a request was queued, or the system is ending; s_finished: a
// request left the lists.
std::condition_variable_any &s_posted = *new std::condition_variable_any;
std::condition_variable_any &s_finished = *new std::condition_variable_any;

// An idle worker's poll doubles up to this after each empty look.
constexpr int k_idle_poll_max_ms = 320;

void lock() { systhread_mutex_lock(s_backgroundtask_mutex); }
void unlock() { systhread_mutex_unlock(s_backgroundtask_mutex); }

// s_backgroundtask_mutex as a lockable, for waiting on the conditions.
struct list_lock {
  void lock() { ::lock(); }
  void unlock() { ::unlock(); }
};

// Waits, holding the list mutex, until notified or ms have passed.
void wait_locked(std::condition_variable_any &condition, int ms) {
  list_lock held;
  // The wait gives the mutex up through list_lock and takes it again before returning, so others
  // can change the lists meanwhile. It can also wake without cause, so callers must look at the
  // lists again.
  condition.wait_for(held, std::chrono::milliseconds(ms));
}

bool listed(t_linklist *list, t_backgroundtask *request) { return linklist_objptr2index(list, request) >= 0; }

void set_state(t_backgroundtask *request, t_qor_int state) {
  __atomic_store_n(&request->state, state, __ATOMIC_RELEASE);
}

void method_runner(t_object *, void *argument, t_backgroundtask *) {
  auto *call = (method_call *)argument;
  object_method_typed(call->target, call->selector, call->count, call->atoms, nullptr);
}

void free_method_call(method_call *call) {
  sysmem_freeptr(call->atoms);
  sysmem_freeptr(call->completion_atoms);
  sysmem_freeptr(call);
}

void method_finisher(t_object *, void *argument, t_backgroundtask *) {
  auto *call = (method_call *)argument;
  if (call->completion_target)
    object_method_typed(call->completion_target, call->completion_selector, call->completion_count,
                        call->completion_atoms, nullptr);
  free_method_call(call);
}

// A new copy of the atoms; none for 0 atoms.
bool copy_atoms(t_qor_int n, t_atom *src, t_qor_int *count, t_atom **copy) {
  *count = 0;
  *copy = nullptr;
  // A count without atoms counts as none: 3 with a null pointer gives an empty copy and success,
  // and the message is then sent with 0 atoms.
  if (n <= 0 || !src) return true;
  return copyatoms(n, src, count, copy) == QOR_ERR_NONE;
}

method_call *method_call_of(t_backgroundtask *request) {
  // The task pointer serves as the type tag: an argument is read as a method_call only when the
  // task is method_runner, so that function must not be queued with any other argument.
  return request->task == method_runner ? (method_call *)request->argument : nullptr;
}

// A request taken out unrun.
void free_unrun(t_backgroundtask *request) {
  if (method_call *call = method_call_of(request)) free_method_call(call);
  sysmem_freeptr(request);
}

bool concerns(t_backgroundtask *request, t_object *object) {
  if (request->object == object) return true;
  method_call *call = method_call_of(request);
  return call && (call->target == object || call->completion_target == object);
}

t_backgroundtask *take_next() {
  // The caller holds the mutex. The request goes from one list to the other within that hold; a
  // gap would let wait_until_gone see it in neither list and return before it has run.
  if (s_queued <= 0) return nullptr;
  auto *request = (t_backgroundtask *)linklist_getindex(s_requests, 0);
  linklist_chuckindex(s_requests, 0);
  linklist_append(s_executing, request);
  s_queued--;
  return request;
}

// Leaves once the system is ending and nothing is queued.
void *worker_loop(void *) {
  int poll_ms = BACKGROUNDTASK_POLL_MS;
  for (;;) {
    lock();
    t_backgroundtask *request = take_next();
    // Leaving needs an empty queue as well as s_exiting, so queued work is still done at the end.
    // The look and the start of the wait share one hold of the mutex, so a request or an ending
    // can't slip in between them unnoticed.
    bool leave = !request && s_exiting.load();
    if (!request && !leave) wait_locked(s_posted, poll_ms);
    unlock();
    if (leave) return nullptr;
    if (!request) {
      // Empty looks wait 5, 10, 20, 40, 80, 160 and then 320 ms each time, until a request brings
      // the poll back to 5.
      poll_ms = std::min(poll_ms * 2, k_idle_poll_max_ms);
      continue;
    }
    poll_ms = BACKGROUNDTASK_POLL_MS;
    set_state(request, BACKGROUNDTASK_RUNNING);
    if (request->task) request->task(request->object, request->argument, request);
    set_state(request, BACKGROUNDTASK_DONE);
    // The state is already done while the completion runs, yet the request stays in s_executing
    // until it returns. Joining and cancelling go by the lists, not the state, so they wait for
    // the completion too.
    if (request->completion) request->completion(request->object, request->argument, request);
    lock();
    linklist_chuckobject(s_executing, request);
    unlock();
    s_finished.notify_all();
    sysmem_freeptr(request);
  }
}

t_linklist *new_list() {
  t_linklist *list = linklist_new();
  if (list) {
    linklist_flags(list, QOR_HOLD_DATA);
    linklist_readonly(list, 1);  // guarded by s_backgroundtask_mutex
  }
  return list;
}

bool start_once() {
  if (s_initialised.load()) return true;
  std::lock_guard<std::mutex> hold(s_start);
  if (s_initialised.load()) return true;
  if (!s_backgroundtask_mutex && systhread_mutex_new(&s_backgroundtask_mutex, 0)) return false;
  if (!s_requests) s_requests = new_list();
  if (!s_executing) s_executing = new_list();
  if (!s_requests || !s_executing) return false;
  // The workers use the mutex and both lists from their first turn, so these must exist before a
  // thread is created. A thread that fails leaves a null entry, which backgroundtask_terminate
  // skips.
  for (t_systhread &thread : s_threads) {
    thread = nullptr;
    t_qor_err err = systhread_create(worker_loop, nullptr, 0, 0, 0, &thread);
    if (err) {
      error("backgroundtask thread could not be created: %d", (int)err);
      thread = nullptr;
    }
  }
  quittask_install(QOR_METHOD(backgroundtask_terminate), nullptr);
  s_initialised.store(true);
  return true;
}

// Waits until the request is in neither list.
void wait_until_gone(t_backgroundtask *request) {
  // backgroundtask_cancel takes a request out without notifying s_finished, so a thread joined to
  // that request learns of it by the 5 ms poll. A task or completion must not wait on its own
  // request, which stays listed until the completion has returned.
  lock();
  while (listed(s_requests, request) || listed(s_executing, request)) wait_locked(s_finished, BACKGROUNDTASK_POLL_MS);
  unlock();
}

// A snapshot, because joining or cancelling gives the mutex up between requests. One queued for
// the object after this look is not included.
std::vector<t_backgroundtask *> requests_of(t_object *object) {
  std::vector<t_backgroundtask *> found;
  lock();
  for (t_linklist *list : {s_requests, s_executing})
    for (t_llelem *e = list->head; e; e = e->next)
      if (!e->dead && concerns((t_backgroundtask *)e->thing, object)) found.push_back((t_backgroundtask *)e->thing);
  unlock();
  return found;
}

}  // namespace

void backgroundtask_init(void) { start_once(); }

void backgroundtask_terminate(void) {
  std::lock_guard<std::mutex> hold(s_start);
  if (!s_initialised.load()) return;
  // Setting the flag under the mutex means a worker that saw it false is already waiting when the
  // notice below goes out, and a request is either queued before the flag or refused.
  lock();
  bool ending = s_exiting.exchange(true);
  unlock();
  if (ending) return;
  s_posted.notify_all();
  for (t_systhread &thread : s_threads) {
    if (thread) systhread_join(thread, nullptr);
    thread = nullptr;
  }
}

void backgroundtask_restart(void) {
  backgroundtask_terminate();
  std::lock_guard<std::mutex> hold(s_start);
  quittask_remove(QOR_METHOD(backgroundtask_terminate));
  s_initialised.store(false);
  s_exiting.store(false);
}

t_qor_int backgroundtask_pending(void) {
  if (!s_initialised.load()) return 0;
  lock();
  t_qor_int n = linklist_getsize(s_requests) + linklist_getsize(s_executing);
  unlock();
  return n;
}

t_qor_err backgroundtask_execute(t_object *object, void *argument, t_backgroundtask_fn task,
                                 t_backgroundtask_fn completion, t_backgroundtask **request, t_qor_int flags) {
  if (request) *request = nullptr;
  if (!start_once()) return QOR_ERR_GENERIC;
  auto *r = (t_backgroundtask *)sysmem_newptrclear(sizeof(t_backgroundtask));
  if (!r) return QOR_ERR_GENERIC;
  r->flags = flags;
  r->state = BACKGROUNDTASK_QUEUED;
  r->object = object;
  r->argument = argument;
  r->task = task;
  r->completion = completion;
  lock();
  bool refused = s_exiting.load();
  if (!refused) {
    linklist_append(s_requests, r);
    s_queued++;
  }
  unlock();
  if (refused) {
    sysmem_freeptr(r);
    return QOR_ERR_GENERIC;
  }
  s_posted.notify_one();
  // The task may have run and the request been freed before this line. The task must therefore use
  // the request it is passed, and the caller may join or cancel with this pointer but not read
  // through it.
  if (request) *request = r;
  return QOR_ERR_NONE;
}

t_qor_err backgroundtask_execute_method(t_object *target, t_symbol *selector, t_qor_int count, t_atom *atoms,
                                        t_object *completion_target, t_symbol *completion_selector,
                                        t_qor_int completion_count, t_atom *completion_atoms,
                                        t_backgroundtask **request, t_qor_int flags) {
  if (request) *request = nullptr;
  auto *call = (method_call *)sysmem_newptrclear(sizeof(method_call));
  if (!call) return QOR_ERR_GENERIC;
  *call = {target, selector, 0, nullptr, completion_target, completion_selector, 0, nullptr};
  bool ok = copy_atoms(count, atoms, &call->count, &call->atoms) &&
            copy_atoms(completion_count, completion_atoms, &call->completion_count, &call->completion_atoms);
  // On success the message belongs to the request and is freed by method_finisher, or by
  // free_unrun after a cancel. On a refusal backgroundtask_execute has freed at most its own
  // record, so the message is freed here.
  if (!ok || backgroundtask_execute(target, call, method_runner, method_finisher, request, flags)) {
    free_method_call(call);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

t_qor_err backgroundtask_cancel(t_backgroundtask *request) {
  if (!s_initialised.load() || !request) return QOR_ERR_NONE;
  lock();
  bool queued = listed(s_requests, request);
  if (queued) {
    linklist_chuckobject(s_requests, request);
    s_queued--;
  }
  unlock();
  if (queued) {
    // No completion is called for it. free_unrun frees a message but leaves a plain request's
    // argument to the caller, even where the completion would have freed it.
    free_unrun(request);
    return QOR_ERR_NONE;
  }
  wait_until_gone(request);
  return 1;
}

t_qor_err backgroundtask_join(t_backgroundtask *request) {
  if (!s_initialised.load()) return QOR_ERR_NONE;
  lock();
  bool present = request && (listed(s_requests, request) || listed(s_executing, request));
  unlock();
  if (!present) return QOR_ERR_GENERIC;
  wait_until_gone(request);
  return QOR_ERR_NONE;
}

void backgroundtask_join_object(t_object *object) {
  if (!s_initialised.load()) return;
  // The -1 for a request that ended since the snapshot is ignored, as there is nothing left to
  // wait for.
  for (t_backgroundtask *request : requests_of(object)) backgroundtask_join(request);
}

void backgroundtask_purge_object(t_object *object) {
  if (!s_initialised.load()) return;
  for (t_backgroundtask *request : requests_of(object)) backgroundtask_cancel(request);
}
