// Thread pools of the parallel tasks and the scheduling policy copied onto
// high-priority pool threads.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>

#include "core/runtime/console.h"
#include "core/runtime/sysparallel_private.h"
#include "core/runtime/sysmem.h"

namespace {

// Lends one pool at a time to an execution, which claims it, dispatches workers to its slots and
// finishes by waiting for the count of active workers to fall to 0. A slot keeps its thread
// between executions, parked on the slot's condition until the state becomes RUN or QUIT. The
// pool's mutex guards the claim and the count; a slot's mutex guards its worker and state. The
// scheduling policy must be read before a high-priority thread starts, or that thread keeps its
// default one.
struct saved_policy {
  std::once_flag once;
  bool valid = false;
  int policy = SCHED_OTHER;
  sched_param param{};
};
saved_policy s_policy_high;
std::atomic<bool> s_set_failure_reported{false};

void run_slot(sysparallel_slot *slot) {
  sysparallel_worker_execute(slot->worker);
  // Still under the slot's mutex: the next dispatch cannot write RUN until this thread is back in
  // its wait, so IDLE never overwrites a new order.
  slot->state = SYSPARALLEL_SLOT_IDLE;
  t_sysparallel_pool *pool = slot->pool;
  systhread_mutex_lock(pool->mutex);
  if (--pool->active <= 0) systhread_cond_signal(pool->cond);  // the caller waits for 0
  systhread_mutex_unlock(pool->mutex);
}

// Holds the slot's mutex for its whole life except while waiting.
void *sysparallel_threadproc(void *arg) {
  auto *slot = static_cast<sysparallel_slot *>(arg);
  // A new thread blocks here until dispatch has stored the thread handle and released the slot.
  systhread_mutex_lock(slot->mutex);
  // Read once, at thread start: the thread keeps the priority of the first task it served,
  // whatever later tasks ask for.
  t_sysparallel_task *task = slot->worker ? slot->worker->task : nullptr;
  auto priority = task ? (unsigned char)task->priority : 0u;
  if (priority & SYSPARALLEL_PRIORITY_HIGH)
    sysparallel_set_threadpolicy_high();
  else if (priority & SYSPARALLEL_PRIORITY_MEDIUM)
    systhread_setpriority(systhread_self(), 15);
  // The state is tested before each wait, so a signal sent while the thread was not yet waiting is
  // not lost.
  while (slot->state != SYSPARALLEL_SLOT_QUIT) {
    if (slot->state == SYSPARALLEL_SLOT_RUN)
      run_slot(slot);
    else
      systhread_cond_wait(slot->cond, slot->mutex);
  }
  systhread_mutex_unlock(slot->mutex);
  return nullptr;
}

}  // namespace

t_sysparallel_pool *sysparallel_pool_new(void) {
  auto *pool = (t_sysparallel_pool *)sysmem_newptrclear(sizeof(t_sysparallel_pool));
  if (!pool) return nullptr;
  bool ok = !systhread_mutex_new(&pool->mutex, 0) && !systhread_cond_new(&pool->cond);
  // The memory starts cleared and the first failure stops further creation, so the remaining
  // handles stay null and sysparallel_pool_free can take the half-built pool.
  for (sysparallel_slot &slot : pool->slots) {
    slot.pool = pool;
    ok = ok && !systhread_mutex_new(&slot.mutex, 0) && !systhread_cond_new(&slot.cond);
  }
  if (!ok) {
    sysparallel_pool_free(pool);
    return nullptr;
  }
  return pool;
}

void sysparallel_pool_free(t_sysparallel_pool *pool) {
  if (!pool) return;
  for (sysparallel_slot &slot : pool->slots) {
    if (!slot.thread) continue;
    // A running worker holds this mutex, so the lock waits for it to end before asking its thread
    // to quit.
    systhread_mutex_lock(slot.mutex);
    slot.state = SYSPARALLEL_SLOT_QUIT;
    systhread_cond_signal(slot.cond);
    systhread_mutex_unlock(slot.mutex);
    systhread_join(slot.thread, nullptr);
    slot.thread = nullptr;
  }
  // Mutexes and conditions go only after the threads using them have been joined.
  for (sysparallel_slot &slot : pool->slots) {
    if (slot.mutex) systhread_mutex_free(slot.mutex);
    if (slot.cond) systhread_cond_free(slot.cond);
  }
  if (pool->mutex) systhread_mutex_free(pool->mutex);
  if (pool->cond) systhread_cond_free(pool->cond);
  sysmem_freeptr(pool);
}

bool sysparallel_pool_claim(t_sysparallel_pool *pool, t_qor_int workers) {
  systhread_mutex_lock(pool->mutex);
  bool free = !pool->claimed && pool->active <= 0;
  if (free) {
    pool->claimed = 1;
    // The full count is set before the first dispatch; counting up per dispatch could reach 0
    // while workers were still to be handed out.
    pool->active = workers;
  }
  systhread_mutex_unlock(pool->mutex);
  return free;
}

bool sysparallel_pool_isclaimed(t_sysparallel_pool *pool) {
  systhread_mutex_lock(pool->mutex);
  bool busy = pool->claimed || pool->active > 0;
  systhread_mutex_unlock(pool->mutex);
  return busy;
}

bool sysparallel_pool_dispatch(t_sysparallel_pool *pool, t_qor_int index, t_sysparallel_worker *worker) {
  sysparallel_slot &slot = pool->slots[index];
  // The pool is claimed and every slot of the last execution reported idle
  // before it was given up, so the slot is idle here.
  systhread_mutex_lock(slot.mutex);
  slot.worker = worker;
  slot.state = SYSPARALLEL_SLOT_RUN;
  // The thread is made while the slot's mutex is held, so it cannot look at the slot before the
  // handle is stored.
  bool ok = slot.thread || !systhread_create(sysparallel_threadproc, &slot, 0, 0, 0, &slot.thread);
  if (!ok) {
    slot.state = SYSPARALLEL_SLOT_IDLE;
    slot.thread = nullptr;
  }
  systhread_mutex_unlock(slot.mutex);
  if (ok) {
    systhread_cond_signal(slot.cond);  // after the unlock, so the thread need not wait for the mutex
    return true;
  }
  systhread_mutex_lock(pool->mutex);
  // The claim counted this worker already; without the decrement sysparallel_pool_finish would
  // wait for a worker that never ran.
  pool->active--;
  systhread_mutex_unlock(pool->mutex);
  return false;
}

void sysparallel_pool_finish(t_sysparallel_pool *pool) {
  systhread_mutex_lock(pool->mutex);
  while (pool->active > 0) systhread_cond_wait(pool->cond, pool->mutex);
  pool->claimed = 0;
  systhread_mutex_unlock(pool->mutex);
}

t_qor_int sysparallel_pool_threadcount(t_sysparallel_pool *pool) {
  t_qor_int n = 0;
  if (!pool) return 0;
  for (sysparallel_slot &slot : pool->slots) {
    // Waits for a running worker, whose thread holds the mutex.
    systhread_mutex_lock(slot.mutex);
    if (slot.thread) n++;
    systhread_mutex_unlock(slot.mutex);
  }
  return n;
}

void sysparallel_get_threadpolicy_high(void) {
  std::call_once(s_policy_high.once, [] {
    int err = pthread_getschedparam(pthread_self(), &s_policy_high.policy, &s_policy_high.param);
    if (err)
      error("get_threadpolicy() time constraint failed. %d", err);
    else
      s_policy_high.valid = true;
  });
}

// Real-time policies need privileges: a refusal is reported once.
void sysparallel_set_threadpolicy_high(void) {
  if (!s_policy_high.valid) return;
  int err = pthread_setschedparam(pthread_self(), s_policy_high.policy, &s_policy_high.param);
  // exchange answers the old value, so of several threads refused at once a single one prints.
  if (err && !s_set_failure_reported.exchange(true)) error("set_threadpolicy() time constraint failed. %d", err);
}
