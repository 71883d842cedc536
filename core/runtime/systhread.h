// Threads, mutexes, conditions, read-write locks, thread keys and stack
// limits over POSIX threads.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A thread (the system thread id as a pointer-sized word; never null for a
// live thread).
typedef void *t_systhread;
typedef void *(*t_systhread_proc)(void *arg);

// Handles to blocks of their own holding the system objects.
typedef struct _systhread_mutex *t_systhread_mutex;
typedef struct _systhread_cond *t_systhread_cond;
typedef struct _systhread_rwlock *t_systhread_rwlock;
typedef unsigned int t_systhread_key;

// Mutex flags: bit 2 recursive, else bit 1 error-checking, else normal.
enum {
  SYSTHREAD_MUTEX_NORMAL = 0,
  SYSTHREAD_MUTEX_ERRORCHECK = 1,
  SYSTHREAD_MUTEX_RECURSIVE = 2
};

// Read-write lock kinds: the system's, and a light spinning one with a
// spin-time limit.
enum { SYSTHREAD_RWLOCK_NORMAL = 0, SYSTHREAD_RWLOCK_LITE = 1 };

// Start-up: records the calling thread as the main thread.
QOR_API void systhread_init(void);

// Mutexes.
QOR_API t_qor_err systhread_mutex_new(t_systhread_mutex *pmutex, t_qor_int flags);
QOR_API t_qor_err systhread_mutex_free(t_systhread_mutex mutex);
QOR_API t_qor_err systhread_mutex_lock(t_systhread_mutex mutex);
QOR_API t_qor_err systhread_mutex_unlock(t_systhread_mutex mutex);
QOR_API t_qor_err systhread_mutex_trylock(t_systhread_mutex mutex);  // 0 when taken
// Creates *pmutex on first use (once, whatever the number of threads), then locks it.
QOR_API t_qor_err systhread_mutex_newlock(t_systhread_mutex *pmutex, t_qor_int flags);

// Conditions.
QOR_API t_qor_err systhread_cond_new(t_systhread_cond *pcond);
QOR_API t_qor_err systhread_cond_free(t_systhread_cond cond);
QOR_API t_qor_err systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
QOR_API t_qor_err systhread_cond_signal(t_systhread_cond cond);
QOR_API t_qor_err systhread_cond_broadcast(t_systhread_cond cond);

// Read-write locks (kind 0 or 1); the lock-taking calls answer 0 when taken.
QOR_API t_qor_err systhread_rwlock_new(t_systhread_rwlock *plock, t_qor_int kind);
QOR_API t_qor_err systhread_rwlock_free(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_rdlock(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_tryrdlock(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_rdunlock(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_wrlock(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_trywrlock(t_systhread_rwlock lock);
QOR_API t_qor_err systhread_rwlock_wrunlock(t_systhread_rwlock lock);
// Spin-time limit of a light lock in milliseconds (0: no limit); -1 for kind 0.
QOR_API t_qor_err systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms);
QOR_API t_qor_err systhread_rwlock_getspintime(t_systhread_rwlock lock, double *spintime_ms);

// Threads. The stack is the given size, at least SYSTHREAD_STACK_MIN; flags
// are not used. Priorities run from -30 to 30.
QOR_API t_qor_err systhread_create(t_systhread_proc proc, void *arg, t_qor_int stacksize,
                                   t_qor_int priority, t_qor_int flags, t_systhread *pthread);
QOR_API void systhread_exit(void *result) __attribute__((noreturn));
QOR_API t_qor_err systhread_join(t_systhread thread, void **result);
QOR_API t_qor_err systhread_detach(t_systhread thread);
QOR_API t_systhread systhread_self(void);
QOR_API t_qor_err systhread_terminate(t_systhread thread);  // does nothing
// Positive: milliseconds; 0 or negative: -value microseconds.
QOR_API void systhread_sleep(t_qor_int milliseconds);
QOR_API t_qor_err systhread_setpriority(t_systhread thread, t_qor_int priority);
QOR_API t_qor_int systhread_getpriority(t_systhread thread);
QOR_API int systhread_ismainthread(void);
QOR_API int systhread_istimerthread(void);

// Thread keys; a destructor is refused.
QOR_API t_qor_err systhread_key_create(t_systhread_key *key, void (*destructor)(void *));
QOR_API t_qor_err systhread_key_delete(t_systhread_key key);
QOR_API t_qor_err systhread_setspecific(t_systhread_key key, const void *value);
QOR_API void *systhread_getspecific(t_systhread_key key);

// Stack limits: the lowest address sending code may reach, a margin above
// the bottom of the thread's stack. The margin is twice the 64 KB that 8-byte
// atoms needed: it holds the largest local atom arrays of 16-byte atoms.
#define SYSTHREAD_STACK_MARGIN (128 * 1024)
// The least stack of a thread made by systhread_create.
#define SYSTHREAD_STACK_MIN (8 * 1024 * 1024)
QOR_API void systhread_mainstacksetup(void);
QOR_API void systhread_timerstacksetup(void);
QOR_API void *systhread_getstackbase(void);
QOR_API void systhread_getstackinfo(void **position, void **limit);
QOR_API int systhread_stackcheck(void);  // 1 when below the limit

// Legacy stack of thread ids.
typedef struct _threadstack {
  t_qor_int capacity;
  t_qor_int count;
  t_systhread entries[1];  // capacity entries
} t_threadstack;

QOR_API t_threadstack *threadstack_new(t_qor_int capacity);
QOR_API void threadstack_free(t_threadstack *stack);
QOR_API void threadstack_push(t_threadstack *stack);
QOR_API t_systhread threadstack_pop(t_threadstack *stack);
QOR_API t_qor_int threadstack_top(t_threadstack *stack, t_systhread *id);
QOR_API t_qor_int threadstack_stack(t_threadstack *stack, t_systhread **entries);

QOR_END_C
