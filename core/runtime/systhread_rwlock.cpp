// Read-write locks: the system's (kind 0) and a light spinning kind (kind 1)
// with a spin-time limit. Both begin with a pointer to their operation table.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>

#include "core/runtime/systhread.h"

namespace {

// Puts two kinds of read-write lock behind one opaque handle. systhread_rwlock_new stores the
// chosen kind's operation table in the block, and the other public calls go through that table.
// The system kind hands its work to POSIX threads. The light kind spins on two counters: a writer
// takes a mutex, announces itself and waits for the readers to leave, while a reader counts itself
// in and steps back if a writer is announced. A null handle is answered with -1.
struct RwlockOps {
  t_qor_err (*rdlock)(t_systhread_rwlock);
  t_qor_err (*tryrdlock)(t_systhread_rwlock);
  t_qor_err (*rdunlock)(t_systhread_rwlock);
  t_qor_err (*wrlock)(t_systhread_rwlock);
  t_qor_err (*trywrlock)(t_systhread_rwlock);
  t_qor_err (*wrunlock)(t_systhread_rwlock);
  t_qor_err (*free)(t_systhread_rwlock);
  t_qor_err (*setspintime)(t_systhread_rwlock, double);
  t_qor_err (*getspintime)(t_systhread_rwlock, double *);
};

struct SystemRwlock {
  // Must stay the first member, here and in LightRwlock: ops() reads it through the handle before
  // the kind is known.
  const RwlockOps *ops;
  pthread_rwlock_t lock;
};

struct LightRwlock {
  const RwlockOps *ops;
  std::atomic<double> spintime;  // milliseconds; 0: no limit
  std::atomic<int32_t> readers;
  // Raised and lowered only while writer_mutex is held, so it is 0 or 1.
  std::atomic<int32_t> writers;
  t_systhread_mutex writer_mutex;
};

SystemRwlock *sys(t_systhread_rwlock l) { return reinterpret_cast<SystemRwlock *>(l); }
LightRwlock *light(t_systhread_rwlock l) { return reinterpret_cast<LightRwlock *>(l); }

// ---- Kind 0 ----------------------------------------------------------------

t_qor_err sys_rdlock(t_systhread_rwlock l) { return pthread_rwlock_rdlock(&sys(l)->lock); }
t_qor_err sys_tryrdlock(t_systhread_rwlock l) { return pthread_rwlock_tryrdlock(&sys(l)->lock); }
t_qor_err sys_unlock(t_systhread_rwlock l) { return pthread_rwlock_unlock(&sys(l)->lock); }
t_qor_err sys_wrlock(t_systhread_rwlock l) { return pthread_rwlock_wrlock(&sys(l)->lock); }
t_qor_err sys_trywrlock(t_systhread_rwlock l) { return pthread_rwlock_trywrlock(&sys(l)->lock); }
t_qor_err sys_free(t_systhread_rwlock l) { return pthread_rwlock_destroy(&sys(l)->lock); }

// Filled by position, so the order must match RwlockOps. One function serves both unlock slots, as
// POSIX has a single unlock call.
const RwlockOps s_system_ops = {sys_rdlock, sys_tryrdlock, sys_unlock,  sys_wrlock, sys_trywrlock,
                                sys_unlock, sys_free,      nullptr,     nullptr};

// ---- Kind 1 ----------------------------------------------------------------

double now_ms() {
  struct timespec ts;
  // The monotonic clock keeps spin limits independent of changes to the wall clock. A reading of 2
  // s and 500000000 ns gives 2500.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Spins until done() holds; false when a positive spin time ran out first.
template <typename Done>
bool spin_until(LightRwlock *x, Done done) {
  // Read once for each wait, so a limit changed meanwhile counts only from the next wait.
  double limit = x->spintime.load(std::memory_order_relaxed);
  double start = limit > 0 ? now_ms() : 0;
  for (unsigned n = 0; !done(); ++n) {
    if (limit > 0 && now_ms() - start > limit) return false;
    // The first 64 failed rounds (n from 0 to 63) retry at once; later ones yield the processor so
    // that the lock's holder can run.
    if (n >= 64) sched_yield();
  }
  return true;
}

// A reader does not keep its count while a writer is announced, so a writer
// waiting for the readers to leave and a reader waiting for the writer never
// wait for each other.
t_qor_err light_rdlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  double limit = x->spintime.load(std::memory_order_relaxed);
  double start = limit > 0 ? now_ms() : 0;
  for (unsigned n = 0;; ++n) {
    // The count goes up before writers is read, while a writer raises writers before it reads
    // readers. As these operations are sequentially consistent, at least one side sees the other,
    // so a reader and a writer can't both get in.
    x->readers.fetch_add(1);
    if (x->writers.load() == 0) return 0;
    x->readers.fetch_sub(1);
    if (limit > 0 && now_ms() - start > limit) return -1;
    if (n >= 64) sched_yield();
  }
}

t_qor_err light_tryrdlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  x->readers.fetch_add(1);
  if (x->writers.load() == 0) return 0;
  // Without this step back, a writer would wait for a reader that never got the lock.
  x->readers.fetch_sub(1);
  return -1;
}

t_qor_err light_rdunlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  // Must match one successful read lock: writers wait for a count of exactly 0.
  x->readers.fetch_sub(1);
  return 0;
}

t_qor_err light_wrlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  // Admits one writer at a time. On success it stays locked until light_wrunlock.
  systhread_mutex_lock(x->writer_mutex);
  x->writers.fetch_add(1);
  if (!spin_until(x, [x] { return x->readers.load() == 0; })) {
    // The time ran out: lowering the count lets readers in again, and releasing the mutex lets
    // another writer try.
    x->writers.fetch_sub(1);
    systhread_mutex_unlock(x->writer_mutex);
    return -1;
  }
  return 0;
}

t_qor_err light_trywrlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  // Nonzero means the mutex was not taken, so there is nothing to undo yet.
  if (systhread_mutex_trylock(x->writer_mutex)) return -1;
  x->writers.fetch_add(1);
  if (x->readers.load() == 0) return 0;
  x->writers.fetch_sub(1);
  systhread_mutex_unlock(x->writer_mutex);
  return -1;
}

t_qor_err light_wrunlock(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  // Lowered while the mutex is still held, so readers get a moment to enter before the next writer
  // can announce itself.
  x->writers.fetch_sub(1);
  return systhread_mutex_unlock(x->writer_mutex);
}

t_qor_err light_free(t_systhread_rwlock l) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  systhread_mutex_free(x->writer_mutex);
  // Ends the object only; systhread_rwlock_free releases its memory afterwards.
  x->~LightRwlock();
  return 0;
}

t_qor_err light_setspintime(t_systhread_rwlock l, double ms) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  x->spintime.store(ms, std::memory_order_relaxed);
  return 0;
}

t_qor_err light_getspintime(t_systhread_rwlock l, double *ms) {
  LightRwlock *x = light(l);
  if (!x) return -1;
  if (ms) *ms = x->spintime.load(std::memory_order_relaxed);
  return 0;
}

const RwlockOps s_light_ops = {light_rdlock,    light_tryrdlock, light_rdunlock,    light_wrlock,     light_trywrlock,
                               light_wrunlock,  light_free,      light_setspintime, light_getspintime};

const RwlockOps *ops(t_systhread_rwlock l) { return l ? *reinterpret_cast<const RwlockOps *const *>(l) : nullptr; }

}  // namespace

// Clears *plock first and sets it only when the lock is complete, so a failure leaves null there.
// Answers ENOMEM, the error of the failed set-up call, or -1 for an unknown kind.
t_qor_err systhread_rwlock_new(t_systhread_rwlock *plock, t_qor_int kind) {
  if (!plock) return -1;
  *plock = nullptr;
  if (kind == SYSTHREAD_RWLOCK_NORMAL) {
    auto *x = static_cast<SystemRwlock *>(malloc(sizeof(SystemRwlock)));
    if (!x) return ENOMEM;
    x->ops = &s_system_ops;
    int err = pthread_rwlock_init(&x->lock, nullptr);
    if (err) {
      free(x);
      return err;
    }
    *plock = reinterpret_cast<t_systhread_rwlock>(x);
    return 0;
  }
  if (kind == SYSTHREAD_RWLOCK_LITE) {
    void *block = malloc(sizeof(LightRwlock));
    if (!block) return ENOMEM;
    // Placement new begins the life of the atomics in malloc memory, so both kinds can be released
    // with free.
    auto *x = new (block) LightRwlock;
    x->ops = &s_light_ops;
    x->spintime.store(0);
    x->readers.store(0);
    x->writers.store(0);
    int err = systhread_mutex_new(&x->writer_mutex, SYSTHREAD_MUTEX_NORMAL);
    if (err) {
      x->~LightRwlock();
      free(block);
      return err;
    }
    *plock = reinterpret_cast<t_systhread_rwlock>(x);
    return 0;
  }
  return -1;
}

t_qor_err systhread_rwlock_free(t_systhread_rwlock lock) {
  const RwlockOps *o = ops(lock);
  if (!o) return -1;
  // This is the table's clean-up of the lock's contents; the plain free after it is the C
  // library's and releases the block.
  t_qor_err err = o->free(lock);
  free(lock);
  return err;
}

// Expands to a declaration and a return, so it must be the whole body of a function whose
// parameter is named lock.
#define RWLOCK_DISPATCH(slot) \
  const RwlockOps *o = ops(lock); \
  return o ? o->slot(lock) : -1

t_qor_err systhread_rwlock_rdlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(rdlock); }
t_qor_err systhread_rwlock_tryrdlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(tryrdlock); }
t_qor_err systhread_rwlock_rdunlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(rdunlock); }
t_qor_err systhread_rwlock_wrlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(wrlock); }
t_qor_err systhread_rwlock_trywrlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(trywrlock); }
t_qor_err systhread_rwlock_wrunlock(t_systhread_rwlock lock) { RWLOCK_DISPATCH(wrunlock); }

t_qor_err systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms) {
  const RwlockOps *o = ops(lock);
  // The slot is tested as well because the system table leaves it null.
  return o && o->setspintime ? o->setspintime(lock, spintime_ms) : -1;
}

t_qor_err systhread_rwlock_getspintime(t_systhread_rwlock lock, double *spintime_ms) {
  const RwlockOps *o = ops(lock);
  return o && o->getspintime ? o->getspintime(lock, spintime_ms) : -1;
}
