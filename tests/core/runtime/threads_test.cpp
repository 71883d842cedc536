/*
 * Exercises the locks, threads, thread keys, stack limits and thread stacks of the runtime, mainly
 * through return codes and shared counters. Exclusion is shown in two ways: a second thread tries
 * a lock that the first holds, or many threads change plain variables that only the lock protects.
 * Barriers and atomic phases put threads into a known state before a check, and results are read
 * after a join. Locks belong to the thread that took them, so a helper thread that gets one must
 * release it before it ends.
 */
#include <gtest/gtest.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/critical.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/console_ring.h"

namespace {

// Runs fn on another thread and answers its result.
template <typename F>
auto on_other_thread(F fn) {
  // Starts value-initialized and is read only after the join, so no lock is needed. A fn that
  // succeeds in taking a lock has to give it back itself, since its thread ends here.
  decltype(fn()) result{};
  std::thread t([&] { result = fn(); });
  t.join();
  return result;
}

}  // namespace

TEST(CriticalRegion, GlobalRegionIsRecursiveAndSharedByNullAndMinusOne) {
  // -1, CRITICAL_GLOBAL and g_timer_critical all lead to the same region, so entering by one name
  // counts for the others.
  t_critical minus_one = reinterpret_cast<t_critical>(-1);
  critical_enter(CRITICAL_GLOBAL);
  critical_enter(minus_one);
  // Third entry by this thread, so three exits are due before another thread can get in.
  EXPECT_EQ(critical_tryenter(g_timer_critical), 0);  // the same thread enters again
  EXPECT_NE(on_other_thread([] { return critical_tryenter(CRITICAL_GLOBAL); }), 0);
  EXPECT_NE(on_other_thread([] { return critical_tryenter(g_timer_critical); }), 0);
  critical_exit(g_timer_critical);
  critical_exit(CRITICAL_GLOBAL);
  // Two of the three entries are undone, and the remaining one still keeps others out.
  EXPECT_NE(on_other_thread([] { return critical_tryenter(reinterpret_cast<t_critical>(-1)); }), 0);
  critical_exit(minus_one);
  EXPECT_EQ(on_other_thread([] {
              t_qor_err err = critical_tryenter(CRITICAL_GLOBAL);
              // Undone on the same thread, or the region would stay held by a thread that has
              // ended.
              if (!err) critical_exit(CRITICAL_GLOBAL);
              return err;
            }),
            0);
}

TEST(CriticalRegion, OwnRegionExcludesOtherThreads) {
  t_critical region = nullptr;
  critical_new(&region);
  ASSERT_NE(region, nullptr);
  critical_new(nullptr);  // does nothing
  long counter = 0;       // guarded by region only
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        critical_enter(region);
        // The second entry makes the first exit below leave the region held, so the counter is
        // still covered until the outer exit.
        critical_enter(region);
        ++counter;
        critical_exit(region);
        critical_exit(region);
      }
    });
  for (auto &th : threads) th.join();
  // 8 threads of 2000 rounds each; a lost update would give less than 16000.
  EXPECT_EQ(counter, 16000);
  critical_free(region);
  critical_free(nullptr);
}

TEST(Mutex, FlagsSelectRecursiveErrorCheckingOrNormal) {
  t_systhread_mutex recursive, checking, normal;
  ASSERT_EQ(systhread_mutex_new(&recursive, SYSTHREAD_MUTEX_RECURSIVE), 0);
  ASSERT_EQ(systhread_mutex_new(&checking, SYSTHREAD_MUTEX_ERRORCHECK), 0);
  ASSERT_EQ(systhread_mutex_new(&normal, SYSTHREAD_MUTEX_NORMAL), 0);
  EXPECT_EQ(systhread_mutex_lock(recursive), 0);
  // A recursive mutex counts its locks, so each of the two needs its own unlock.
  EXPECT_EQ(systhread_mutex_lock(recursive), 0);
  EXPECT_EQ(systhread_mutex_unlock(recursive), 0);
  EXPECT_EQ(systhread_mutex_unlock(recursive), 0);
  EXPECT_EQ(systhread_mutex_lock(checking), 0);
  // The error-checking kind reports the second lock instead of blocking, and the first lock stays
  // in force, so one unlock is enough.
  EXPECT_EQ(systhread_mutex_lock(checking), EDEADLK);
  EXPECT_EQ(systhread_mutex_unlock(checking), 0);
  EXPECT_EQ(systhread_mutex_lock(normal), 0);
  // Tried from another thread, because a normal mutex locked twice by its owner would hang the
  // test.
  EXPECT_NE(on_other_thread([&] { return systhread_mutex_trylock(normal); }), 0);
  EXPECT_EQ(systhread_mutex_unlock(normal), 0);
  EXPECT_EQ(on_other_thread([&] {
              t_qor_err err = systhread_mutex_trylock(normal);
              if (!err) systhread_mutex_unlock(normal);
              return err;
            }),
            0);
  for (auto m : {recursive, checking, normal}) EXPECT_EQ(systhread_mutex_free(m), 0);
  EXPECT_EQ(systhread_mutex_lock(nullptr), -1);
  EXPECT_EQ(systhread_mutex_unlock(nullptr), -1);
}

TEST(Mutex, NewlockFromManyThreadsCreatesOneMutex) {
  t_systhread_mutex shared = nullptr;
  constexpr int kThreads = 8;
  // Lines the threads up so that they reach the first newlock together, while the mutex does not
  // exist yet.
  std::barrier start(kThreads);
  std::vector<t_systhread_mutex> seen(kThreads);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 100; ++i) {
        // Creates the mutex if the slot is still null and returns with it locked, so the caller
        // only has to unlock. A failed ASSERT here leaves this lambda, not the test.
        ASSERT_EQ(systhread_mutex_newlock(&shared, 0), 0);
        ++counter;
        // Read while holding the lock. Had two threads each made a mutex, the values in seen would
        // differ.
        seen[t] = shared;
        systhread_mutex_unlock(shared);
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(counter, kThreads * 100);
  for (auto m : seen) EXPECT_EQ(m, shared);
  systhread_mutex_free(shared);
}

TEST(Condition, WaitWakesOnSignalAndBroadcast) {
  t_systhread_mutex m;
  t_systhread_cond c;
  ASSERT_EQ(systhread_mutex_new(&m, 0), 0);
  ASSERT_EQ(systhread_cond_new(&c), 0);
  // Both are plain ints guarded by m.
  int ready = 0, woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      systhread_mutex_lock(m);
      while (!ready) systhread_cond_wait(c, m);
      ++woken;
      systhread_mutex_unlock(m);
    });
  systhread_mutex_lock(m);
  // Changed under m, so no waiter can test the old value and then miss the broadcast. A thread
  // that starts later sees ready set and does not wait.
  ready = 1;
  systhread_cond_broadcast(c);
  systhread_mutex_unlock(m);
  for (auto &th : waiters) th.join();
  EXPECT_EQ(woken, 4);
  // A signal with nobody waiting is not an error.
  EXPECT_EQ(systhread_cond_signal(c), 0);
  EXPECT_EQ(systhread_cond_free(c), 0);
  EXPECT_EQ(systhread_cond_wait(nullptr, m), -1);
  systhread_mutex_free(m);
}

TEST(RwLock, KindsAndNullLocks) {
  // Starts as a non-null value, so the null found after the refused kind 2 must have been written
  // by the call.
  t_systhread_rwlock lock = reinterpret_cast<t_systhread_rwlock>(&lock);
  EXPECT_EQ(systhread_rwlock_new(&lock, 2), -1);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(systhread_rwlock_rdlock(nullptr), -1);
  EXPECT_EQ(systhread_rwlock_wrunlock(nullptr), -1);
  double ms = -1;
  EXPECT_EQ(systhread_rwlock_getspintime(nullptr, &ms), -1);

  ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_NORMAL), 0);
  // The normal kind has no spin time, so both setting and reading it fail.
  EXPECT_EQ(systhread_rwlock_setspintime(lock, 5), -1);
  EXPECT_EQ(systhread_rwlock_getspintime(lock, &ms), -1);
  EXPECT_EQ(systhread_rwlock_rdlock(lock), 0);
  // Read locks are shared, even within one thread, and each needs its own unlock below.
  EXPECT_EQ(systhread_rwlock_tryrdlock(lock), 0);
  EXPECT_NE(on_other_thread([&] { return systhread_rwlock_trywrlock(lock); }), 0);
  systhread_rwlock_rdunlock(lock);
  systhread_rwlock_rdunlock(lock);
  EXPECT_EQ(systhread_rwlock_wrlock(lock), 0);
  EXPECT_NE(on_other_thread([&] { return systhread_rwlock_tryrdlock(lock); }), 0);
  EXPECT_EQ(systhread_rwlock_wrunlock(lock), 0);
  EXPECT_EQ(systhread_rwlock_free(lock), 0);

  ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_LITE), 0);
  EXPECT_EQ(systhread_rwlock_getspintime(lock, &ms), 0);
  // A new light lock starts with a limit of 0, meaning that it waits without giving up.
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(systhread_rwlock_setspintime(lock, 2.5), 0);
  EXPECT_EQ(systhread_rwlock_getspintime(lock, &ms), 0);
  EXPECT_EQ(ms, 2.5);
  EXPECT_EQ(systhread_rwlock_free(lock), 0);
}

TEST(RwLock, LightWriteLockTimesOutWhileAReaderHoldsAndStaysUsable) {
  t_systhread_rwlock lock;
  ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_LITE), 0);
  systhread_rwlock_setspintime(lock, 5);
  // 0 is the start, 1 means that the reader holds the lock, and 2 tells it to let go.
  std::atomic<int> phase{0};
  std::thread reader([&] {
    EXPECT_EQ(systhread_rwlock_rdlock(lock), 0);
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    systhread_rwlock_rdunlock(lock);
  });
  while (phase != 1) std::this_thread::yield();
  auto t0 = std::chrono::steady_clock::now();
  // The 5 ms limit ends the wait. With the default of 0 this call would never return, since the
  // reader waits for phase 2.
  EXPECT_EQ(systhread_rwlock_wrlock(lock), -1);
  // Only a lower bound is checked, as a busy machine can make the wait longer.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5));
  EXPECT_EQ(systhread_rwlock_trywrlock(lock), -1);
  EXPECT_EQ(systhread_rwlock_tryrdlock(lock), 0);  // readers still share it
  systhread_rwlock_rdunlock(lock);
  phase = 2;
  // The reader has unlocked once this returns, so the write locks below meet no other holder.
  reader.join();
  // The failed writer left nothing behind: the next one gets the lock.
  EXPECT_EQ(systhread_rwlock_wrlock(lock), 0);
  EXPECT_EQ(systhread_rwlock_wrunlock(lock), 0);
  EXPECT_EQ(systhread_rwlock_trywrlock(lock), 0);
  EXPECT_EQ(systhread_rwlock_wrunlock(lock), 0);
  systhread_rwlock_free(lock);
}

TEST(RwLock, LightReadLockTimesOutWhileAWriterHolds) {
  t_systhread_rwlock lock;
  ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_LITE), 0);
  systhread_rwlock_setspintime(lock, 5);
  ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);
  // Gives up after the 5 ms limit, whereas the two tries below do not wait.
  EXPECT_EQ(on_other_thread([&] { return systhread_rwlock_rdlock(lock); }), -1);
  EXPECT_EQ(on_other_thread([&] { return systhread_rwlock_tryrdlock(lock); }), -1);
  EXPECT_EQ(on_other_thread([&] { return systhread_rwlock_trywrlock(lock); }), -1);
  systhread_rwlock_wrunlock(lock);
  EXPECT_EQ(on_other_thread([&] {
              t_qor_err err = systhread_rwlock_rdlock(lock);
              // The reader releases on its own thread, leaving the lock free for
              // systhread_rwlock_free.
              if (!err) systhread_rwlock_rdunlock(lock);
              return err;
            }),
            0);
  systhread_rwlock_free(lock);
}

TEST(RwLock, LightLockWithoutLimitKeepsWritersAloneAndNeverStalls) {
  t_systhread_rwlock lock;
  ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_LITE), 0);
  // Plain variables on purpose: only the lock keeps a reader from seeing a raised before b.
  long a = 0, b = 0;  // changed together by writers only
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // No spin time is set, so a busy lock must be waited for; a timeout would fail here.
        ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);
        ++a;
        ++b;
        systhread_rwlock_wrunlock(lock);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(systhread_rwlock_rdlock(lock), 0);
        if (a != b) torn = true;
        systhread_rwlock_rdunlock(lock);
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_FALSE(torn);
  // 4 writers of 1000 rounds each.
  EXPECT_EQ(a, 4000);
  systhread_rwlock_free(lock);
}

TEST(Threads, CreateJoinSelfAndMainThread) {
  // Comes before the main-thread question, which depends on which thread is known as the main one.
  systhread_init();
  EXPECT_EQ(systhread_ismainthread(), 1);
  // Filled in by the new thread and read after the join, so it needs no lock.
  struct Seen {
    t_systhread self;
    int main;
    t_qor_int priority;
  } seen{};
  t_systhread thread = nullptr;
  ASSERT_EQ(systhread_create(
                [](void *arg) -> void * {
                  auto *s = static_cast<Seen *>(arg);
                  s->self = systhread_self();
                  s->main = systhread_ismainthread();
                  s->priority = systhread_getpriority(systhread_self());
                  // 42 travels through the thread's return pointer and comes back from
                  // systhread_join.
                  return reinterpret_cast<void *>(intptr_t{42});
                },
                &seen, 0, -10, 0, &thread),
            0);
  void *result = nullptr;
  ASSERT_EQ(systhread_join(thread, &result), 0);
  EXPECT_EQ(result, reinterpret_cast<void *>(intptr_t{42}));
  EXPECT_EQ(seen.self, thread);
  EXPECT_EQ(seen.main, 0);
  // The priority given at creation is in force by the time the function runs.
  EXPECT_EQ(seen.priority, -10);
  EXPECT_EQ(systhread_join(nullptr, nullptr), -1);
  // Answers 0 but does not end the caller, as the test goes on below.
  EXPECT_EQ(systhread_terminate(systhread_self()), 0);

  // Ends the thread from inside the function, so no return statement is needed.
  ASSERT_EQ(systhread_create([](void *) -> void * { systhread_exit(reinterpret_cast<void *>(intptr_t{7})); }, nullptr,
                             0, 0, 0, &thread),
            0);
  // A null result pointer is allowed when the value is not wanted.
  ASSERT_EQ(systhread_join(thread, nullptr), 0);
}

TEST(Threads, SleepWaitsAtLeastTheTimeAsked) {
  // A negative argument counts microseconds and a positive one milliseconds: -500 waits at least
  // 500 us, and 3 at least 3000 us.
  struct Case {
    t_qor_int arg;
    std::chrono::microseconds least;
  } cases[] = {{-500, std::chrono::microseconds(500)}, {3, std::chrono::microseconds(3000)}};
  for (const Case &c : cases) {
    auto t0 = std::chrono::steady_clock::now();
    systhread_sleep(c.arg);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, c.least) << c.arg;
  }
  systhread_sleep(0);
}

TEST(Threads, PriorityScaleRoundTripsAndIsClamped) {
  // The scale runs from -30 to 30: values inside it read back unchanged, while 100 and -100 are
  // cut to 30 and -30.
  struct Case {
    t_qor_int set, get;
  } cases[] = {{30, 30}, {-30, -30}, {0, 0}, {-12, -12}, {100, 30}, {-100, -30}};
  // On a thread of its own, since lowering a nice value may need privileges.
  std::thread t([&] {
    for (const Case &c : cases) {
      EXPECT_EQ(systhread_setpriority(systhread_self(), c.set), 0) << c.set;
      EXPECT_EQ(systhread_getpriority(systhread_self()), c.get) << c.set;
    }
  });
  t.join();
  EXPECT_EQ(systhread_setpriority(nullptr, 0), -1);
}

TEST(Threads, PriorityMapsOntoARealTimePolicyRange) {
  std::thread t([] {
    struct sched_param param = {1};
    // Leaves only this lambda; the join below still runs.
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0) GTEST_SKIP() << "no real-time policy here";
    int lowest = sched_get_priority_min(SCHED_RR), highest = sched_get_priority_max(SCHED_RR);
    // The ends of the scale map to the ends of the policy's range and 0 to the middle. On Linux,
    // where SCHED_RR runs from 1 to 99, that gives 99, 1 and 50.
    struct Case {
      t_qor_int p;
      int native;
    } cases[] = {{30, highest}, {-30, lowest}, {0, static_cast<int>((lowest + highest) / 2.0)}};
    for (const Case &c : cases) {
      ASSERT_EQ(systhread_setpriority(systhread_self(), c.p), 0);
      int policy;
      pthread_getschedparam(pthread_self(), &policy, &param);
      EXPECT_EQ(param.sched_priority, c.native) << c.p;
      EXPECT_EQ(systhread_getpriority(systhread_self()), c.p);
    }
  });
  t.join();
}

TEST(ThreadKeys, ValuesArePerThreadAndDestructorsAreRefused) {
  t_systhread_key key;
  console_ring_setecho(0);
  // The refusal shows both as -1 and as a console message, which the loop below looks for.
  EXPECT_EQ(systhread_key_create(&key, [](void *) {}), -1);
  bool reported = false;
  void *x;
  t_symbol *name;
  char kind, flags, *text;
  // Runs until the ring is empty, so unrelated earlier messages are passed over. Each text belongs
  // to the caller and is freed whether it matches or not.
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    if (kind == 1 && !strcmp(text, "systhread_key_create: destructor must be NULL!")) reported = true;
    sysmem_freeptr(text);
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);

  ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
  int mine = 0;
  // Set before the threads start, so their first read would find it if the value were shared.
  systhread_setspecific(key, &mine);
  constexpr int kThreads = 8;
  std::barrier both_set(kThreads);
  std::vector<int> values(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      if (systhread_getspecific(key) != nullptr) ++wrong;
      systhread_setspecific(key, &values[t]);
      // Nobody reads back until all have stored, so a slot common to two threads would be
      // overwritten by then.
      both_set.arrive_and_wait();
      if (systhread_getspecific(key) != &values[t]) ++wrong;
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  // The stores of the other threads have left this thread's value alone.
  EXPECT_EQ(systhread_getspecific(key), &mine);
  EXPECT_EQ(systhread_key_delete(key), 0);
}

TEST(StackLimits, LimitLiesBelowTheFrameAndMarksTheTimerThread) {
  systhread_init();
  void *position, *limit;
  systhread_getstackinfo(&position, &limit);
  // The stack grows downwards, so the limit has the lower address.
  EXPECT_LT(limit, position);
  EXPECT_LT(systhread_getstackbase(), position);
  EXPECT_EQ(systhread_stackcheck(), 0);
  systhread_timerstacksetup();  // nothing on the main thread
  EXPECT_EQ(systhread_istimerthread(), 0);
  std::thread t([] {
    // The mark belongs to one thread: it starts unset here and is set only by the call below.
    EXPECT_EQ(systhread_istimerthread(), 0);
    systhread_timerstacksetup();
    EXPECT_EQ(systhread_istimerthread(), 1);
    EXPECT_EQ(systhread_stackcheck(), 0);
  });
  t.join();
}

TEST(StackLimits, StackcheckFiresNearTheBottomOfAThreadStack) {
  // A thread with a small stack recurses until the check fires. The stack
  // leaves room for the check's margin and for a sanitizer's thread-local
  // block, which is carved from the same allocation (some 400 KB under
  // ThreadSanitizer), yet is far below the default.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  struct Probe {
    // Not a tail call: each level keeps its frame.
    static int depth(int n) {
      // Adds at least 1 KB to each level, so the 2 MB stack is used up within about 2000 levels.
      // volatile keeps the compiler from dropping the array.
      volatile char pad[1024];
      pad[0] = 1;
      if (systhread_stackcheck()) return n;
      int reached = depth(n + 1);
      // pad[0] is 1, so this adds nothing and the depth comes back unchanged. Using pad after the
      // call is what keeps the frame alive.
      return reached + pad[0] - 1;
    }
  };
  int reached = 0;
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void *p) -> void * {
                  *static_cast<int *>(p) = Probe::depth(0);
                  return nullptr;
                },
                &reached),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  // Shows that the check did not fire right at the top. Getting this far also means that it fired
  // before the stack ran out.
  EXPECT_GT(reached, 10);
}

TEST(ThreadStack, PushPopTopInOrder) {
  t_threadstack *s = threadstack_new(4);
  ASSERT_NE(s, nullptr);
  t_systhread id = reinterpret_cast<t_systhread>(1);
  EXPECT_EQ(threadstack_top(s, &id), 0);
  EXPECT_EQ(threadstack_pop(s), nullptr);
  // Takes no thread argument: it records the calling thread, and the same thread may be on the
  // stack twice.
  threadstack_push(s);
  threadstack_push(s);
  EXPECT_EQ(threadstack_top(s, &id), 2);
  EXPECT_EQ(id, systhread_self());
  t_systhread *entries = nullptr;
  // Answers the number of entries and points entries at them, with the oldest first.
  EXPECT_EQ(threadstack_stack(s, &entries), 2);
  EXPECT_EQ(entries[0], systhread_self());
  EXPECT_EQ(threadstack_pop(s), systhread_self());
  // Only the count is wanted here, so the id pointer may be null.
  EXPECT_EQ(threadstack_top(s, nullptr), 1);
  threadstack_free(s);
}
