// Background tasks: workers run task then completion in queue order; queued
// requests cancel unrun, running ones are waited for; objects are joined and
// purged; after the end new requests are refused and the workers are gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/runtime/backgroundtask.h"
#include "core/runtime/backgroundtask_private.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "core/worker_gate.h"

namespace {

// What the tasks leave behind for the test to compare. The lock covers adding; the tests read the
// fields without it, after a join or the end has made sure that nothing is still adding.
struct Record {
  std::mutex m;
  std::vector<std::string> events;
  std::thread::id task_thread;
  t_qor_int task_flags = 0;
  // named_task passes its request and named_completion does not, so the thread and flags kept are
  // those of the task last run.
  void add(const std::string &e, const t_backgroundtask *from_task = nullptr) {
    std::lock_guard<std::mutex> hold(m);
    events.push_back(e);
    if (from_task) {
      task_thread = std::this_thread::get_id();
      task_flags = from_task->flags;
    }
  }
};

// Tasks are plain functions and their argument is already in use, so they reach the running test's
// record through this pointer, which SetUp sets.
Record *g_record = nullptr;

// Keeps its worker inside pass() until the test releases the gate.
void gate_task(t_object *, void *arg, t_backgroundtask *) { ((WorkerGate *)arg)->pass(); }

// The argument is a string literal in these tests, so the pointer is still good whenever a worker
// gets to it.
void named_task(t_object *, void *arg, t_backgroundtask *request) {
  g_record->add(std::string("task ") + (const char *)arg, request);
}

void named_completion(t_object *, void *arg, t_backgroundtask *) {
  g_record->add(std::string("done ") + (const char *)arg);
}

struct target {
  t_object ob;
};

// Serves both "work" and "finished" and writes down the selector with its numbers, so that work
// with 5 and 6 becomes "work 5 6".
void *target_message(target *, t_symbol *s, t_qor_int ac, t_atom *av) {
  std::string e = s->s_name;
  for (t_qor_int i = 0; i < ac; i++) e += " " + std::to_string(atom_getlong(&av[i]));
  g_record->add(e);
  return nullptr;
}

t_object *new_target() {
  // Set up on the first call and kept, so the class and its methods are made once for the tests
  // that share it.
  static t_class *c = [] {
    t_class *k = class_new("bgtest_target", nullptr, nullptr, sizeof(target), nullptr, 0);
    class_addmethod(k, QOR_METHOD(target_message), "work", A_GIMME, 0);
    class_addmethod(k, QOR_METHOD(target_message), "finished", A_GIMME, 0);
    return k;
  }();
  return (t_object *)object_alloc(c);
}

class Backgroundtask : public ::testing::Test {
 protected:
  Record record;
  WorkerGate gate;
  std::vector<t_object *> targets;

  void SetUp() override { g_record = &record; }
  // The workers are let go and the system restarted before the objects are freed, because a
  // request still queued or running may send to them.
  void TearDown() override {
    gate.release();
    backgroundtask_restart();
    for (t_object *t : targets) object_free(t);
  }
  // Keeps n workers busy until the gate opens.
  void occupy(int n) {
    // The requests carry no object and no completion. Waiting until n of them have entered the
    // gate is what makes the workers busy, rather than the requests merely queued.
    for (int i = 0; i < n; i++) ASSERT_EQ(backgroundtask_execute(nullptr, &gate, gate_task, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(gate.wait_entered(n));
  }
  t_object *target_object() {
    targets.push_back(new_target());
    return targets.back();
  }
};

TEST_F(Backgroundtask, RunsTheTaskThenItsCompletionOnAWorker) {
  t_backgroundtask *request = nullptr;
  ASSERT_EQ(backgroundtask_execute(nullptr, (void *)"a", named_task, named_completion, &request, 0x40), 0);
  ASSERT_NE(request, nullptr);
  // Join comes back after the completion, not just after the task, so both events can be compared
  // without a wait.
  backgroundtask_join(request);
  EXPECT_EQ(record.task_flags, 0x40);
  EXPECT_EQ(record.events, (std::vector<std::string>{"task a", "done a"}));
  EXPECT_NE(record.task_thread, std::this_thread::get_id());
  EXPECT_EQ(backgroundtask_join(request), QOR_ERR_GENERIC);  // no longer there
}

TEST_F(Backgroundtask, JoinWaitsForARunningRequest) {
  t_backgroundtask *request = nullptr;
  ASSERT_EQ(backgroundtask_execute(nullptr, &gate, gate_task, nullptr, &request, 0), 0);
  ASSERT_TRUE(gate.wait_entered(1));
  EXPECT_EQ(request->state, BACKGROUNDTASK_RUNNING);
  // The request stays running for a while after join is called.
  std::atomic<bool> joining{false};
  // The pause gives join time to find the request still running. Had the request ended first, join
  // would answer QOR_ERR_GENERIC, as it does for one that is no longer there.
  std::thread opener([&] {
    while (!joining.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.release();
  });
  joining = true;
  EXPECT_EQ(backgroundtask_join(request), QOR_ERR_NONE);
  opener.join();
  EXPECT_EQ(backgroundtask_pending(), 0);
}

// With three workers held, the fourth runs the requests one by one in order.
TEST_F(Backgroundtask, RequestsRunInTheOrderQueued) {
  occupy(3);
  static const char *names[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
  // Each call overwrites it, so it ends as the request for "7". One free worker takes them in
  // order, so joining that one means the other seven are done.
  t_backgroundtask *last = nullptr;
  for (const char *name : names)
    ASSERT_EQ(backgroundtask_execute(nullptr, (void *)name, named_task, nullptr, &last, 0), 0);
  backgroundtask_join(last);
  std::vector<std::string> want;
  for (const char *name : names) want.push_back(std::string("task ") + name);
  EXPECT_EQ(record.events, want);
}

TEST_F(Backgroundtask, CancellingAQueuedRequestFreesItUnrun) {
  // Occupies the whole pool, so the two requests below are certain to be still queued when they
  // are cancelled.
  occupy(4);
  t_object *t = target_object();
  t_atom args[2];
  atom_setlong(&args[0], 1);
  atom_setlong(&args[1], 2);
  t_backgroundtask *plain = nullptr, *call = nullptr;
  ASSERT_EQ(backgroundtask_execute(nullptr, (void *)"p", named_task, named_completion, &plain, 0), 0);
  ASSERT_EQ(backgroundtask_execute_method(t, gensym("work"), 2, args, t, gensym("finished"), 0, nullptr, &call, 0), 0);
  EXPECT_EQ(call->state, BACKGROUNDTASK_QUEUED);
  EXPECT_EQ(backgroundtask_cancel(plain), QOR_ERR_NONE);
  EXPECT_EQ(backgroundtask_cancel(call), QOR_ERR_NONE);
  EXPECT_EQ(backgroundtask_pending(), 4);  // the four gate requests
  gate.release();
  t_backgroundtask *after = nullptr;
  // Queued behind the place the cancelled requests had. Had either still been there, a worker
  // would have taken it before this one, and its event would stand in the record.
  backgroundtask_execute(nullptr, (void *)"z", named_task, nullptr, &after, 0);
  backgroundtask_join(after);
  EXPECT_EQ(record.events, (std::vector<std::string>{"task z"}));
}

// A global because the request's one argument is the gate, which leaves no room to pass a flag to
// the completion.
std::atomic<bool> g_completion_ran{false};
void mark_completion(t_object *, void *, t_backgroundtask *) { g_completion_ran = true; }

TEST_F(Backgroundtask, CancellingARunningRequestReturnsAfterItsCompletion) {
  g_completion_ran = false;
  t_backgroundtask *request = nullptr;
  ASSERT_EQ(backgroundtask_execute(nullptr, &gate, gate_task, mark_completion, &request, 0), 0);
  ASSERT_TRUE(gate.wait_entered(1));
  std::atomic<bool> returned{false};
  t_qor_err result = -2;
  bool completion_seen = false;
  // Cancelling a running request blocks until it has ended, and it ends when this test opens the
  // gate. On the test's own thread the call would never return.
  std::thread canceller([&] {
    result = backgroundtask_cancel(request);
    completion_seen = g_completion_ran.load();
    returned = true;
  });
  EXPECT_FALSE(returned.load());
  gate.release();
  // After the join the plain variables result and completion_seen can be read without a lock.
  canceller.join();
  // 1 tells the caller that the request was running and has been waited for; a request cancelled
  // in the queue gives QOR_ERR_NONE.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(completion_seen);
}

TEST_F(Backgroundtask, MethodCallsSendCopiesOfTheirAtoms) {
  t_object *worker = target_object(), *listener = target_object();
  t_atom args[2], done[1];
  atom_setlong(&args[0], 5);
  atom_setlong(&args[1], 6);
  atom_setlong(&done[0], 9);
  t_backgroundtask *request = nullptr;
  // With the four workers held, the request cannot run before its source atoms are changed below.
  occupy(4);
  ASSERT_EQ(backgroundtask_execute_method(worker, gensym("work"), 2, args, listener, gensym("finished"), 1, done,
                                          &request, 0),
            0);
  atom_setlong(&args[0], 0);  // the queued request holds its own copy
  atom_setlong(&done[0], 0);
  gate.release();
  backgroundtask_join(request);
  EXPECT_EQ(record.events, (std::vector<std::string>{"work 5 6", "finished 9"}));
}

TEST_F(Backgroundtask, PurgingACompletionTargetRemovesItsQueuedCall) {
  occupy(4);
  t_object *worker = target_object(), *listener = target_object(), *other = target_object();
  // The listener is the target of the completion alone, while the work goes to another object.
  // Purging the listener still drops the whole request, so neither "work" nor "finished" is
  // recorded.
  ASSERT_EQ(backgroundtask_execute_method(worker, gensym("work"), 0, nullptr, listener, gensym("finished"), 0,
                                          nullptr, nullptr, 0),
            0);
  ASSERT_EQ(backgroundtask_execute(other, (void *)"o", named_task, nullptr, nullptr, 0), 0);
  backgroundtask_purge_object(listener);
  // The four gate requests and the one for other; the purged call would have been the sixth.
  EXPECT_EQ(backgroundtask_pending(), 5);
  gate.release();
  backgroundtask_join_object(other);
  // A null object selects the requests that were made without one, as occupy() does.
  backgroundtask_join_object(nullptr);  // the gate requests
  EXPECT_EQ(record.events, (std::vector<std::string>{"task o"}));
  EXPECT_EQ(backgroundtask_pending(), 0);
}

// The end lets the workers finish what is queued and joins them; then new
// requests are refused.
TEST_F(Backgroundtask, AfterTheEndRequestsAreRefusedAndWorkersAreGone) {
  for (const char *name : {"x", "y"})
    ASSERT_EQ(backgroundtask_execute(nullptr, (void *)name, named_task, nullptr, nullptr, 0), 0);
  backgroundtask_terminate();
  // The number is compared and not the order, since two workers may take x and y at the same time.
  EXPECT_EQ(record.events.size(), 2u);
  EXPECT_EQ(backgroundtask_pending(), 0);
  // Starts as a non-null mark, so the null found afterwards must have been written by the refused
  // call.
  t_backgroundtask *request = (t_backgroundtask *)1;
  EXPECT_EQ(backgroundtask_execute(nullptr, (void *)"late", named_task, nullptr, &request, 0), QOR_ERR_GENERIC);
  EXPECT_EQ(request, nullptr);
}

// A process that exits without ending the system (no quit tasks run) must
// not wait for the idle workers.
TEST_F(Backgroundtask, TheProcessExitsWhileWorkersAreIdle) {
  // In this style the child process runs the test program afresh instead of going on from a fork,
  // which would not carry over the threads of this process.
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        alarm(10);  // a hang at exit ends in SIGALRM
        t_backgroundtask *request = nullptr;
        backgroundtask_execute(nullptr, (void *)"e", named_task, nullptr, &request, 0);
        backgroundtask_join(request);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the workers wait again
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Backgroundtask, BeforeTheStartCancelAndJoinAnswerZero) {
  // Back to the state before the first request, whatever earlier tests have started.
  backgroundtask_restart();
  // The address of an int will do as a request, as there is no queue yet in which it could be
  // found. After a start, joining an unknown request gives QOR_ERR_GENERIC instead.
  int fake = 0;
  EXPECT_EQ(backgroundtask_cancel((t_backgroundtask *)&fake), QOR_ERR_NONE);
  EXPECT_EQ(backgroundtask_join((t_backgroundtask *)&fake), QOR_ERR_NONE);
  backgroundtask_purge_object(nullptr);
}

}  // namespace
