// Parallel tasks: worker counts with an injected processor count, every
// worker running once per execution, pools, busy pools and timing.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/console_capture.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/runtime/sysparallel.h"
#include "core/runtime/sysparallel_private.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Counts the runs of each worker id and the thread each ran on.
struct Runs {
  // Each worker writes only the slot of its own id, so the plain thread ids need no lock. The
  // arrays are as long as the largest worker count, which keeps each id in range.
  std::atomic<int> count[SYSPARALLEL_MAX_WORKERS];
  std::thread::id thread[SYSPARALLEL_MAX_WORKERS];
  void reset() {
    // Only the counts are cleared. A thread id stays from the last run until that worker runs
    // again, so it means something only beside a count of 1.
    for (auto &c : count) c = 0;
  }
};

void count_run(t_sysparallel_worker *w) {
  auto *runs = (Runs *)w->data;
  // Stored before the count goes up: whoever reads the raised atomic count also sees this thread
  // id.
  runs->thread[w->id] = std::this_thread::get_id();
  runs->count[w->id]++;
}

// A gate that a worker waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
  void enter_and_wait() {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    // The predicate sends a spurious wakeup back to sleep and lets a worker that arrives after
    // release() straight through.
    cv.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock<std::mutex> lock(m);
    // Returns at once if the worker got here first, so the order of the two threads does not
    // matter.
    cv.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

// Blocks only worker 0. In a task of two, worker 1 is the last and runs on the caller, so the gate
// holds a pool thread and the execution cannot end.
void gate_worker0(t_sysparallel_worker *w) {
  if (w->id == 0) ((Gate *)w->data)->enter_and_wait();
}

// Keeps the tasks made through task() and frees them after the test body has returned. By then the
// locals that the tasks point at are gone, so a test must let its executions end before it
// returns.
class Sysparallel : public ::testing::Test {
 protected:
  std::vector<t_sysparallel_task *> tasks_;
  t_sysparallel_task *task(void *data, t_sysparallel_workerproc fn, t_qor_int count, char priority = 0) {
    t_sysparallel_task *t = sysparallel_task_new(data, fn, count);
    if (t) {
      // Set after creation but before the first execute, the call that needs a pool to run on.
      t->priority = priority;
      tasks_.push_back(t);
    }
    return t;
  }
  void TearDown() override {
    for (t_sysparallel_task *t : tasks_) object_free(t);
    // The injected count is process-wide and would otherwise carry over into the next test.
    sysparallel_setprocessorcount(0);
  }
};

struct CountCase {
  t_qor_int processors, asked, made;
};

TEST_F(Sysparallel, WorkersMadeFollowTheProcessorCountAndTheCap) {
  Runs runs;
  // With 4 processors, asking for 0 or -3 makes 4 workers, while 100 goes beyond the processors
  // and stops at 64. Asking for 2 of 8 makes 2, and 200 processors with 0 asked also stop at 64.
  for (CountCase c : {CountCase{4, 0, 4}, CountCase{4, -3, 4}, CountCase{4, 100, 64}, CountCase{8, 2, 2},
                      CountCase{200, 0, 64}}) {
    // Comes before the task is made, since the worker count is settled at creation.
    sysparallel_setprocessorcount(c.processors);
    t_sysparallel_task *t = task(&runs, count_run, c.asked);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->maxworkercount, c.made) << c.processors << " processors, " << c.asked << " asked";
    EXPECT_EQ(t->workercount, c.made);
    for (t_qor_int i = 0; i < c.made; i++) EXPECT_EQ(t->workers[i]->id, i);
  }
}

TEST_F(Sysparallel, WorkerCountIsBoundByTheWorkersMade) {
  Runs runs;
  sysparallel_setprocessorcount(8);
  t_sysparallel_task *t = task(&runs, count_run, 2);
  ASSERT_NE(t, nullptr);
  // The task has 2 workers, not the 8 processors, as its bound. 0 uses both, -1 leaves one out (2
  // - 1 = 1), 5 is cut to 2, and -9, which would leave less than none, gives 2.
  struct {
    t_qor_int asked, used;
  } cases[] = {{0, 2}, {-1, 1}, {1, 1}, {5, 2}, {-9, 2}};
  for (auto c : cases) {
    EXPECT_EQ(sysparallel_task_workercount(t, c.asked), QOR_ERR_NONE);
    EXPECT_EQ(t->workercount, c.used) << c.asked;
  }
}

TEST_F(Sysparallel, NullFunctionOrDataMakesNoTask) {
  Runs runs;
  EXPECT_EQ(sysparallel_task_new(&runs, nullptr, 2), nullptr);
  // A worker cannot be made without a task, even when its function is valid.
  EXPECT_EQ(sysparallel_worker_new(nullptr, count_run, nullptr), nullptr);
  EXPECT_EQ(sysparallel_task_execute(nullptr), QOR_ERR_GENERIC);
}

// Each execution runs each worker exactly once, the last on the caller.
TEST_F(Sysparallel, EveryWorkerRunsOnceInEachExecution) {
  sysparallel_setprocessorcount(0);
  for (t_qor_int asked : {(t_qor_int)0, (t_qor_int)100}) {
    Runs runs;
    t_sysparallel_task *t = task(&runs, count_run, asked);
    ASSERT_NE(t, nullptr);
    t_qor_int n = t->workercount;
    EXPECT_EQ(n, asked ? 64 : sysparallel_processorcount());
    for (int run = 0; run < 200; run++) {
      // Clearing before each run makes a worker that is skipped, runs twice or comes late from an
      // earlier run show as a count other than 1.
      runs.reset();
      ASSERT_EQ(sysparallel_task_execute(t), QOR_ERR_NONE);
      for (t_qor_int i = 0; i < n; i++) ASSERT_EQ(runs.count[i].load(), 1) << "worker " << i << " run " << run;
    }
    // The last worker has id n - 1; its slot holds the thread of the final run.
    EXPECT_EQ(runs.thread[n - 1], std::this_thread::get_id());
  }
}

TEST_F(Sysparallel, OneWorkerRunsOnTheCallerWithoutPoolThreads) {
  Runs runs;
  runs.reset();
  t_sysparallel_task *t = task(&runs, count_run, 1, SYSPARALLEL_PRIORITY_MEDIUM);  // a pool of its own
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(sysparallel_task_execute(t), QOR_ERR_NONE);
  EXPECT_EQ(runs.count[0].load(), 1);
  EXPECT_EQ(runs.thread[0], std::this_thread::get_id());
  ASSERT_NE(t->pool, nullptr);
  // A single worker is also the last one, so it takes the calling thread. The pool object exists
  // but has started no thread.
  EXPECT_EQ(sysparallel_pool_threadcount(t->pool), 0);
}

TEST_F(Sysparallel, CallerOnlyFlagRunsTheLastWorkerAlone) {
  Runs runs;
  runs.reset();
  t_sysparallel_task *t = task(&runs, count_run, 3);
  ASSERT_NE(t, nullptr);
  t->flags = SYSPARALLEL_FLAG_CALLERONLY;
  ASSERT_EQ(sysparallel_task_execute(t), QOR_ERR_NONE);
  // Counts cannot be negative, so a sum of 0 means that workers 0 and 1 were both left out.
  EXPECT_EQ(runs.count[0].load() + runs.count[1].load(), 0);
  EXPECT_EQ(runs.count[2].load(), 1);
  EXPECT_EQ(runs.thread[2], std::this_thread::get_id());
}

TEST_F(Sysparallel, SecondTaskOnTheBusySharedLowPoolAnswersMinusOne) {
  Gate gate;
  Runs runs;
  runs.reset();
  t_sysparallel_task *first = task(&gate, gate_worker0, 2);
  t_sysparallel_task *second = task(&runs, count_run, 2);
  t_sysparallel_task *single = task(&runs, count_run, 1);
  ASSERT_TRUE(first && second && single);
  // Differs from QOR_ERR_NONE, so the later check passes only if the execution wrote its result.
  t_qor_err first_result = -2;
  std::thread caller([&] { first_result = sysparallel_task_execute(first); });
  // Without this wait the second task could reach the pool before the first and be accepted.
  gate.wait_entered();
  EXPECT_EQ(sysparallel_task_execute(second), QOR_ERR_GENERIC);
  // Even a task that needs no pool thread is refused while the pool is busy.
  EXPECT_EQ(sysparallel_task_execute(single), QOR_ERR_GENERIC);
  EXPECT_EQ(runs.count[0].load() + runs.count[1].load(), 0);  // nothing ran
  // Must precede the join: the first execution ends only once worker 0 leaves the gate.
  gate.release();
  caller.join();
  EXPECT_EQ(first_result, QOR_ERR_NONE);
  // A refusal is not lasting; the same task runs once the pool is idle.
  EXPECT_EQ(sysparallel_task_execute(second), QOR_ERR_NONE);
  EXPECT_EQ(runs.count[0].load() + runs.count[1].load(), 2);
}

// Two threads share the low pool: an execution either is refused or runs
// every one of its workers, never skipping a slot.
TEST_F(Sysparallel, ConcurrentExecutionsOnOnePoolNeverSkipAWorker) {
  Runs a, b;
  t_sysparallel_task *ta = task(&a, count_run, 4);
  t_sysparallel_task *tb = task(&b, count_run, 4);
  ASSERT_TRUE(ta && tb);
  std::atomic<int> ran{0}, refused{0}, skipped{0};
  auto drive = [&](t_sysparallel_task *t, Runs *r) {
    for (int i = 0; i < 300; i++) {
      // Each driver has its own task and Runs, so this reset cannot wipe counts of the other
      // thread.
      r->reset();
      t_qor_err err = sysparallel_task_execute(t);
      // Being refused is a valid outcome here, and the counts are then not checked.
      if (err) {
        refused++;
        continue;
      }
      ran++;
      for (int w = 0; w < 4; w++)
        if (r->count[w].load() != 1) skipped++;
    }
  };
  std::thread other([&] { drive(tb, &b); });
  drive(ta, &a);
  other.join();
  EXPECT_EQ(skipped.load(), 0);
  EXPECT_GT(ran.load(), 0);
  // Two drivers of 300 tries each: every try ends as either ran or refused.
  EXPECT_EQ(ran.load() + refused.load(), 600);
}

TEST_F(Sysparallel, HostSwitchesWithoutOwnPoolsLeaveTheCallerAlone) {
  Runs runs;
  runs.reset();
  t_sysparallel_task *t = task(&runs, count_run, 3);
  ASSERT_NE(t, nullptr);
  g_parallel_host_multithreads_low = 1;
  g_parallel_host_task_owns_threadpool = 0;
  t_qor_err err = sysparallel_task_execute(t);
  // The switches are process-wide, so they are put back before the checks and do not reach later
  // tests.
  g_parallel_host_multithreads_low = 0;
  g_parallel_host_task_owns_threadpool = 1;
  EXPECT_EQ(err, QOR_ERR_NONE);
  // Worker 0 runs because it is the last of one. Under the caller-only flag the count stays 3 and
  // worker 2 runs instead.
  EXPECT_EQ(runs.count[0].load(), 1);  // the count becomes 1 for this execution
  EXPECT_EQ(runs.count[1].load() + runs.count[2].load(), 0);
  EXPECT_EQ(t->workercount, 3);        // and is restored
}

struct Policy {
  std::atomic<int> policy[2];
};

void record_policy(t_sysparallel_worker *w) {
  int policy = -1;
  sched_param param;
  pthread_getschedparam(pthread_self(), &policy, &param);
  ((Policy *)w->data)->policy[w->id] = policy;
}

// High-priority pool threads take the scheduling policy of the first caller.
TEST_F(Sysparallel, HighPriorityWorkersCopyTheCallersPolicy) {
  // Empties the captured console, so the check below sees only what this execution prints.
  console_capture::console_lines();
  Policy p;
  t_sysparallel_task *t = task(&p, record_policy, 2, SYSPARALLEL_PRIORITY_HIGH);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(sysparallel_task_execute(t), QOR_ERR_NONE);
  // Worker 0 is on a pool thread and worker 1 on the caller, so equal slots mean that the policy
  // was copied.
  EXPECT_EQ(p.policy[0].load(), p.policy[1].load());
  EXPECT_TRUE(console_capture::console_lines().empty());
  // Two workers need one pool thread, as the caller takes the other.
  EXPECT_EQ(sysparallel_pool_threadcount(t->pool), 1);
}

void spin_worker(t_sysparallel_worker *w) {
  auto *cancel = (t_qor_int *)&w->task->cancel;
  (void)__atomic_load_n(cancel, __ATOMIC_ACQUIRE);
}

TEST_F(Sysparallel, BenchmarkTimesAndTheirReport) {
  // The data pointer is only a non-null marker; spin_worker never reads it.
  t_sysparallel_task *t = task((void *)1, spin_worker, 2);
  ASSERT_NE(t, nullptr);
  t->benchmark = 1;
  ASSERT_EQ(sysparallel_task_execute(t), QOR_ERR_NONE);
  EXPECT_GT(t->endtime, 0.0);
  EXPECT_GE(t->endtime, t->begintime);
  // Equality is allowed, because so short a worker may begin and end on the same clock reading.
  EXPECT_GE(t->workers[0]->endtime, t->workers[0]->begintime);
  // The attribute is read as an integer, so the time is truncated the same way on both sides.
  EXPECT_EQ(object_attr_getlong(t, gensym("endtime")), (t_qor_int)t->endtime);
  EXPECT_EQ(object_attr_getlong(t->workers[1], gensym("id")), 1);
  EXPECT_EQ(sysparallel_task_cancel(t), QOR_ERR_NONE);
  EXPECT_EQ(t->cancel, 1);
  console_capture::console_lines();
  sysparallel_task_benchprint(t);
  std::vector<std::string> lines = console_capture::console_texts();
  // The report grows with the workers: with two there are three lines before the worker lines, two
  // worker lines, then the average, with the total at index 3.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "SYSPARALLEL BENCH");
  EXPECT_EQ(lines[2], "WORKER COUNT: 2");
  // rfind with position 0 tests for a prefix, leaving out the measured time, which varies.
  EXPECT_EQ(lines[3].rfind("TOTAL TASK TIME:  ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("WORKER[0] TIME:  ", 0), 0u);
  EXPECT_EQ(lines[6].rfind("AVERAGE WORKER TIME: ", 0), 0u);
}

TEST_F(Sysparallel, ExecuteIsAMessageOfTheTask) {
  Runs runs;
  runs.reset();
  t_sysparallel_task *t = task(&runs, count_run, 2);
  ASSERT_NE(t, nullptr);
  // Sending the message by name must run both workers, as a direct sysparallel_task_execute does.
  object_method(t, gensym("execute"));
  EXPECT_EQ(runs.count[0].load() + runs.count[1].load(), 2);
  EXPECT_EQ(object_classname(t), gensym("sysparallel_task"));
}

}  // namespace
