// Threads, mutexes, conditions, thread keys and stack limits over POSIX threads.
#include "core/objects/stackguard.h"
#include "core/runtime/systhread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/runtime/console.h"
#include "core/runtime/systhread_private.h"

// Wraps POSIX threads behind pointer-sized handles and error codes, with -1 for a null handle. A
// new thread enters through thread_start, which registers its priority record before running the
// caller's function; priorities then go to the scheduler or, for policies without a range, into
// that record and a nice value. Stack checks compare the current frame with a limit kept per
// thread, the main thread's being stored separately. systhread_init must run on the main thread,
// because it records the calling thread as such.
static_assert(sizeof(pthread_t) <= sizeof(t_systhread), "thread id must fit a pointer");

// Releases the per-thread sending state of a thread that polled schedulers;
// resolved when the outlet code is linked in.

namespace {

// Relies on pthread_t being an integer type, as on Linux. A null handle stands for no thread.
t_systhread to_handle(pthread_t t) { return reinterpret_cast<t_systhread>(static_cast<uintptr_t>(t)); }
pthread_t to_pthread(t_systhread t) { return static_cast<pthread_t>(reinterpret_cast<uintptr_t>(t)); }

// The main thread: recorded at load time and again by systhread_init.
std::atomic<pthread_t> s_systhread_mainthread{pthread_self()};
// Null until systhread_mainstacksetup has run; systhread_stackcheck fills it when needed.
std::atomic<char *> s_systhread_mainstackend{nullptr};

// Guards lazy creation of mutexes; usable before start-up.
_systhread_mutex s_systhread_newlock_mutex = {PTHREAD_MUTEX_INITIALIZER};

// Holds the stack limit of a non-main thread that polls schedulers.
pthread_key_t timerthread_stackend_key() {
  // The static initializer runs once even when several threads arrive together, so they all share
  // one key.
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, nullptr);
    return k;
  }();
  return key;
}

// Travels on the heap, since systhread_create may return before the new thread reads it.
// thread_start frees it; systhread_create does so only when no thread was made.
struct ThreadStart {
  t_systhread_proc proc;
  void *arg;
  t_qor_int priority;
};

// Priorities of threads whose policy has no priority range (the ordinary
// Linux policies): the -30..30 value is kept per thread and applied as a
// nice value where the system allows it.
struct PriorityRecord {
  // The kernel's thread id, which setpriority needs; it does not accept a pthread_t.
  pid_t tid;
  // Atomic because the owner reads and writes it without the table's mutex while other threads may
  // do so under it.
  std::atomic<t_qor_int> priority{0};
};

std::mutex &priority_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<pthread_t, PriorityRecord *> &priority_table() {
  // Never deleted, so threads that end during process exit can still remove their entries.
  static auto *table = new std::unordered_map<pthread_t, PriorityRecord *>;
  return *table;
}

// Puts the thread's record in the table for the thread's lifetime. The table holds a pointer into
// thread-local storage, so the entry has to go before that storage does.
struct ThreadPriority {
  PriorityRecord record;
  pthread_t self;
  ThreadPriority() : self(pthread_self()) {
    record.tid = gettid();
    std::lock_guard<std::mutex> lock(priority_mutex());
    priority_table()[self] = &record;
  }
  ~ThreadPriority() {
    std::lock_guard<std::mutex> lock(priority_mutex());
    auto &table = priority_table();
    auto it = table.find(self);
    // An entry that another record has taken over under the same id is left in place.
    if (it != table.end() && it->second == &record) table.erase(it);
  }
};

// The calling thread's record, made on first use.
PriorityRecord &own_priority() {
  // Construction takes priority_mutex, so the first call on a thread must not be made with that
  // mutex held.
  thread_local ThreadPriority tp;
  return tp.record;
}

// Runs fn on the record of a thread: the caller's own (made on first use), or
// that of a thread started here or that has used priorities. False when the
// thread is unknown.
template <typename F>
bool with_priority_record(pthread_t t, F fn) {
  // Handled before the lock below: own_priority may lock the same mutex, which is not recursive.
  if (pthread_equal(t, pthread_self())) {
    fn(own_priority());
    return true;
  }
  std::lock_guard<std::mutex> lock(priority_mutex());
  auto it = priority_table().find(t);
  if (it == priority_table().end()) return false;
  // Runs under the mutex, which keeps the other thread from ending and taking its record away in
  // the meantime.
  fn(*it->second);
  return true;
}

// Maps -30..30 to nice values with the sign turned, as a lower nice value means more processor
// time: 30 gives -20, 15 gives -10, and 1 gives 0 because the division truncates. -30 gives 20,
// which is cut to 19.
int nice_for(t_qor_int p) {
  int n = static_cast<int>(-(p * 20) / 30);
  if (n < -20) n = -20;
  if (n > 19) n = 19;
  return n;
}

// SYSTHREAD_STACK_MARGIN above the lowest address of the calling thread's stack. The
// bottom comes from the thread's own stack bounds, not from the current frame
// minus the stack size, which overshoots when the frame is not at the top.
char *stack_limit_here() {
  char *frame = static_cast<char *>(__builtin_frame_address(0));
  void *addr = nullptr;
  size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    // addr receives the lowest address of the stack, the end it grows towards.
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  if (!addr) return frame - size + SYSTHREAD_STACK_MARGIN;
  return static_cast<char *>(addr) + SYSTHREAD_STACK_MARGIN;
}

void *thread_start(void *p) {
  ThreadStart start = *static_cast<ThreadStart *>(p);
  // Freed before the function runs, because that function may leave through systhread_exit and
  // never come back here.
  free(p);
  // Makes the record now, so that other threads can set or read this thread's priority even if it
  // never does so itself.
  own_priority();
  // 0 leaves the thread at the priority it started with.
  if (start.priority) systhread_setpriority(systhread_self(), start.priority);
  void *result = start.proc(start.arg);
  // The key is set only in threads that called systhread_timerstacksetup, so others skip the
  // release.
  if (pthread_getspecific(timerthread_stackend_key())) outlet_thread_destroy();
  return result;
}

}  // namespace

// ---- Start-up --------------------------------------------------------------

void systhread_init(void) {
  timerthread_stackend_key();
  // Replaces the thread noted at load time, which need not be the one that calls this.
  s_systhread_mainthread.store(pthread_self());
  own_priority();
  systhread_mainstacksetup();
}

// ---- Mutexes ---------------------------------------------------------------

t_qor_err systhread_mutex_new(t_systhread_mutex *pmutex, t_qor_int flags) {
  if (!pmutex) return -1;
  auto *m = static_cast<_systhread_mutex *>(malloc(sizeof(_systhread_mutex)));
  if (!m) {
    *pmutex = nullptr;
    return ENOMEM;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive wins when both flags are given; without either the mutex has the default type, which
  // its owner must not lock again.
  if (flags & SYSTHREAD_MUTEX_RECURSIVE)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  else if (flags & SYSTHREAD_MUTEX_ERRORCHECK)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int err = pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  // A failed start leaves the caller's handle null, and the lock functions answer -1 for it.
  if (err) {
    free(m);
    m = nullptr;
  }
  *pmutex = m;
  return err;
}

// The memory is released even when destroying reports an error, so no thread may still hold or
// await the mutex.
t_qor_err systhread_mutex_free(t_systhread_mutex mutex) {
  if (!mutex) return -1;
  int err = pthread_mutex_destroy(&mutex->mutex);
  free(mutex);
  return err;
}

t_qor_err systhread_mutex_lock(t_systhread_mutex mutex) {
  return mutex ? pthread_mutex_lock(&mutex->mutex) : -1;
}

t_qor_err systhread_mutex_unlock(t_systhread_mutex mutex) {
  return mutex ? pthread_mutex_unlock(&mutex->mutex) : -1;
}

t_qor_err systhread_mutex_trylock(t_systhread_mutex mutex) {
  // A mutex held elsewhere gives EBUSY at once, not a wait.
  return mutex ? pthread_mutex_trylock(&mutex->mutex) : -1;
}

// Creates the mutex on first use and returns with it locked. The flags count only in the call that
// creates it; later calls just lock.
t_qor_err systhread_mutex_newlock(t_systhread_mutex *pmutex, t_qor_int flags) {
  if (!pmutex) return -1;
  std::atomic_ref<t_systhread_mutex> slot(*pmutex);
  // Pairs with the release store below: a thread that sees the pointer also sees the initialized
  // mutex. Once it exists, the creation lock is not touched.
  t_systhread_mutex m = slot.load(std::memory_order_acquire);
  if (!m) {
    pthread_mutex_lock(&s_systhread_newlock_mutex.mutex);
    // Looked at again under the lock, since another thread may have created it after the first
    // look; a second mutex would leave two threads locking different ones.
    m = slot.load(std::memory_order_acquire);
    if (!m) {
      t_qor_err err = systhread_mutex_new(&m, flags);
      if (err) {
        pthread_mutex_unlock(&s_systhread_newlock_mutex.mutex);
        return err;
      }
      slot.store(m, std::memory_order_release);
    }
    pthread_mutex_unlock(&s_systhread_newlock_mutex.mutex);
  }
  // Taken after the creation lock is released, so waiting for a busy mutex does not hold up the
  // creation of others.
  return systhread_mutex_lock(m);
}

// ---- Conditions ------------------------------------------------------------

t_qor_err systhread_cond_new(t_systhread_cond *pcond) {
  if (!pcond) return -1;
  auto *c = static_cast<_systhread_cond *>(calloc(1, sizeof(_systhread_cond)));
  if (!c) {
    *pcond = nullptr;
    return ENOMEM;
  }
  int err = pthread_cond_init(&c->cond, nullptr);
  if (err) {
    free(c);
    c = nullptr;
  }
  *pcond = c;
  return err;
}

t_qor_err systhread_cond_free(t_systhread_cond cond) {
  if (!cond) return -1;
  int err = pthread_cond_destroy(&cond->cond);
  free(cond);
  return err;
}

// The caller must hold the mutex, which is released during the wait and held again on return.
// Waits can end without a signal, so callers test their condition in a loop, as
// sysparallel_pool_finish does.
t_qor_err systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex) {
  if (!cond || !mutex) return -1;
  return pthread_cond_wait(&cond->cond, &mutex->mutex);
}

// Wakes one waiter at least, if there is any; with none waiting the signal leaves no trace.
t_qor_err systhread_cond_signal(t_systhread_cond cond) {
  return cond ? pthread_cond_signal(&cond->cond) : -1;
}

t_qor_err systhread_cond_broadcast(t_systhread_cond cond) {
  return cond ? pthread_cond_broadcast(&cond->cond) : -1;
}

// ---- Threads ---------------------------------------------------------------

t_qor_err systhread_create(t_systhread_proc proc, void *arg, t_qor_int stacksize, t_qor_int priority,
                           t_qor_int flags, t_systhread *pthread) {
  if (!proc) return -1;
  auto *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
  if (!start) return -1;
  start->proc = proc;
  start->arg = arg;
  start->priority = priority;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // SYSTHREAD_STACK_MIN is the floor: a request of 0, as the pools and watchers make, gets exactly
  // that.
  size_t size = stacksize > SYSTHREAD_STACK_MIN ? static_cast<size_t>(stacksize) : SYSTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, size);
  pthread_t t;
  int err = pthread_create(&t, &attr, thread_start, start);
  pthread_attr_destroy(&attr);
  if (err) {
    free(start);
    return err;
  }
  // The new thread may already be running at this point, so it must not read this handle without a
  // lock shared with the creator.
  if (pthread) *pthread = to_handle(t);
  return 0;
}

void systhread_exit(void *result) {
  // pthread_exit does not return to thread_start, so the release done at its end is repeated here.
  if (pthread_getspecific(timerthread_stackend_key())) outlet_thread_destroy();
  pthread_exit(result);
}

t_qor_err systhread_join(t_systhread thread, void **result) {
  if (!thread) return -1;
  void *r = nullptr;
  int err = pthread_join(to_pthread(thread), &r);
  // The caller's result is left untouched when the join fails.
  if (!err && result) *result = r;
  return err;
}

t_qor_err systhread_detach(t_systhread thread) {
  if (!thread) return -1;
  return pthread_detach(to_pthread(thread));
}

t_systhread systhread_self(void) { return to_handle(pthread_self()); }

t_qor_err systhread_terminate(t_systhread thread) { return 0; }

// Positive values are milliseconds and negative ones microseconds: 1500 sleeps 1 s and 500000000
// ns, -250 sleeps 250 microseconds, and 0 returns at once.
void systhread_sleep(t_qor_int milliseconds) {
  long long us = milliseconds > 0 ? static_cast<long long>(milliseconds) * 1000 : -static_cast<long long>(milliseconds);
  if (us <= 0) return;
  struct timespec ts = {static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  // nanosleep stores the time left in ts, so an interrupted sleep goes on with the rest instead of
  // starting over.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

t_qor_err systhread_setpriority(t_systhread thread, t_qor_int priority) {
  if (!thread) return -1;
  if (priority < -30) priority = -30;
  if (priority > 30) priority = 30;
  pthread_t t = to_pthread(thread);
  int policy;
  struct sched_param param;
  int err = pthread_getschedparam(t, &policy, &param);
  if (err) return err;
  int lowest = sched_get_priority_min(policy), highest = sched_get_priority_max(policy);
  // The ordinary Linux policies answer 0 for both ends and take the path below.
  if (highest > lowest) {
    // x is the position in -30..30 as 0..1. With a range of 1 to 99, priority 0 gives 0.5 and 50,
    // while 15 gives 0.75 and 74.5, cut to 74.
    double x = (priority + 30) / 60.0;
    param.sched_priority = static_cast<int>(lowest * (1 - x) + highest * x);
    return pthread_setschedparam(t, policy, &param);
  }
  // No priority range: keep the value and apply it as a nice value. Raising
  // a thread above the default needs privileges; without them the thread
  // keeps its nice value and the call still succeeds.
  return with_priority_record(t, [priority](PriorityRecord &r) {
           // Stored first, so systhread_getpriority reports the requested value even if the system
           // refuses the nice value.
           r.priority.store(priority);
           setpriority(PRIO_PROCESS, r.tid, nice_for(priority));
         })
             ? 0
             : -1;
}

t_qor_int systhread_getpriority(t_systhread thread) {
  if (!thread) return 0;
  pthread_t t = to_pthread(thread);
  int policy;
  struct sched_param param;
  if (pthread_getschedparam(t, &policy, &param)) return 0;
  int lowest = sched_get_priority_min(policy), highest = sched_get_priority_max(policy);
  if (highest > lowest) {
    double x = static_cast<double>(param.sched_priority - lowest) / (highest - lowest);
    // The reverse of the mapping in systhread_setpriority, again truncated: with 1 to 99, 50 comes
    // back as 0, but 15, stored as 74, comes back as 14.
    return static_cast<t_qor_int>(60 * x - 30);
  }
  // Stays 0 for a thread without a record, the same answer as for the middle priority.
  t_qor_int p = 0;
  with_priority_record(t, [&p](PriorityRecord &r) { p = r.priority.load(); });
  return p;
}

int systhread_ismainthread(void) { return pthread_equal(pthread_self(), s_systhread_mainthread.load()) ? 1 : 0; }

// True once the thread has called systhread_timerstacksetup; the key's value serves as both limit
// and mark.
int systhread_istimerthread(void) { return pthread_getspecific(timerthread_stackend_key()) != nullptr; }

// ---- Thread keys -----------------------------------------------------------

t_qor_err systhread_key_create(t_systhread_key *key, void (*destructor)(void *)) {
  if (!key) return -1;
  // Values are not released when a thread ends, so whoever stores one must free it.
  if (destructor) {
    error("systhread_key_create: destructor must be NULL!");
    return -1;
  }
  pthread_key_t k;
  int err = pthread_key_create(&k, nullptr);
  if (!err) *key = k;
  return err;
}

t_qor_err systhread_key_delete(t_systhread_key key) { return pthread_key_delete(key); }

t_qor_err systhread_setspecific(t_systhread_key key, const void *value) { return pthread_setspecific(key, value); }

void *systhread_getspecific(t_systhread_key key) { return pthread_getspecific(key); }

// ---- Stack limits ----------------------------------------------------------

void systhread_mainstacksetup(void) { s_systhread_mainstackend.store(stack_limit_here()); }

void systhread_timerstacksetup(void) {
  // The main thread keeps its limit in s_systhread_mainstackend; setting the key would make it
  // count as a timer thread.
  if (systhread_ismainthread()) return;
  pthread_setspecific(timerthread_stackend_key(), stack_limit_here());
}

void *systhread_getstackbase(void) { return stack_limit_here(); }

void systhread_getstackinfo(void **position, void **limit) {
  if (position) *position = __builtin_frame_address(0);
  if (limit) *limit = stack_limit_here();
}

// Answers 1 when the frame has passed the limit, meaning less than the margin is left. The limit
// comes from the thread key, else from the main thread's stored value, else from one computed for
// this thread.
int systhread_stackcheck(void) {
  char *position = static_cast<char *>(__builtin_frame_address(0));
  char *limit = static_cast<char *>(pthread_getspecific(timerthread_stackend_key()));
  if (!limit && systhread_ismainthread()) {
    limit = s_systhread_mainstackend.load();
    if (!limit) {
      systhread_mainstacksetup();
      limit = s_systhread_mainstackend.load();
    }
  }
  // Another thread is measured against its own stack, not the main thread's.
  if (!limit) {
    // Computed at the thread's first check and kept, so later checks do not query the stack bounds
    // again.
    thread_local char *own_limit = stack_limit_here();
    limit = own_limit;
  }
  // Stacks grow downwards here, so a lower address is deeper.
  return position < limit ? 1 : 0;
}

// ---- Legacy thread stack ---------------------------------------------------

t_threadstack *threadstack_new(t_qor_int capacity) {
  if (capacity < 1) capacity = 1;
  // The handles follow the header in one block: capacity 4 adds room for four of them.
  size_t size = offsetof(t_threadstack, entries) + sizeof(t_systhread) * static_cast<size_t>(capacity);
  auto *s = static_cast<t_threadstack *>(calloc(1, size));
  if (s) s->capacity = capacity;
  return s;
}

void threadstack_free(t_threadstack *stack) { free(stack); }

// A push onto a full stack is dropped without notice, so the matching pop may find nothing or an
// older entry of the same thread. Nothing here locks, so threads sharing a stack must take turns.
void threadstack_push(t_threadstack *stack) {
  if (!stack || stack->count >= stack->capacity) return;
  stack->entries[stack->count++] = systhread_self();
}

// Removes the calling thread's newest entry, which need not be the top one; null when it has none.
t_systhread threadstack_pop(t_threadstack *stack) {
  if (!stack) return nullptr;
  t_systhread self = systhread_self();
  for (t_qor_int i = stack->count - 1; i >= 0; --i) {
    if (stack->entries[i] == self) {
      // Closes the gap: with A, B, A, C and A calling, i is 2, one handle moves down and A, B, C
      // remain. For the top entry nothing moves.
      memmove(&stack->entries[i], &stack->entries[i + 1], sizeof(t_systhread) * static_cast<size_t>(stack->count - i - 1));
      --stack->count;
      return self;
    }
  }
  return nullptr;
}

// The result is the depth; the top handle goes out through id, null for an empty stack.
t_qor_int threadstack_top(t_threadstack *stack, t_systhread *id) {
  if (!stack || stack->count == 0) {
    if (id) *id = nullptr;
    return 0;
  }
  if (id) *id = stack->entries[stack->count - 1];
  return stack->count;
}

t_qor_int threadstack_stack(t_threadstack *stack, t_systhread **entries) {
  if (!stack) {
    if (entries) *entries = nullptr;
    return 0;
  }
  // Hands out the stack's own array, not a copy: later pushes and pops change it, and it ends with
  // threadstack_free.
  if (entries) *entries = stack->entries;
  return stack->count;
}
