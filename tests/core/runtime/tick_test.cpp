// The main-thread tick: its re-entry guard, overdrive, the stopped
// scheduler, the stop key's ignore window and the pass and poll marks.
#include <vector>

#include "core/runtime/defer.h"
#include "core/sched_fixture.h"

namespace {

class Tick : public SchedFixture {
 protected:
  void TearDown() override {
    sched_store(&qor_preempt, (char)0);
    SchedFixture::TearDown();
  }
};

struct Nested {
  t_qor_int serial_before = 0, serial_after = 0;
  int clock_runs = 0;
  t_qor_int in_queue = -1;
};

void nested_fn(Nested *n) {
  n->in_queue = sched_isinqueue();
  n->serial_before = sched_load(&g_qor_serialno);
  qor_tick();  // as a nested event loop would
  n->serial_after = sched_load(&g_qor_serialno);
}

void count_fn(Nested *n) { n->clock_runs++; }

TEST_F(Tick, ATickReachedFromInsideATickReturnsAtOnce) {
  Nested n;
  t_qelem *q = qelem_new(&n, QOR_METHOD(nested_fn));
  t_clock *c = clock_new(&n, QOR_METHOD(count_fn));
  tick_at(t0_);
  clock_fset(c, t0_ + 1);
  qelem_set(q);
  t_qor_int serial = sched_load(&g_qor_serialno);
  tick_at(t0_ + 1);
  EXPECT_EQ(n.serial_after, n.serial_before);
  EXPECT_EQ(sched_load(&g_qor_serialno), serial + 1);
  EXPECT_EQ(n.in_queue, 1);
  EXPECT_EQ(sched_isinqueue(), 0);
  EXPECT_EQ(n.clock_runs, 1) << "the outer tick's poll ran the clock once";
  qelem_free(q);
  clock_free((t_object *)c);
}

// An owner that is not an object; the scheduler reads a header's worth of
// it to tell.
struct Marks {
  t_object not_an_object{};
  int runs = 0;
  t_qor_int in_poll = -1;
};

void marks_fn(Marks *m) {
  m->runs++;
  m->in_poll = sched_isinpoll();
}

TEST_F(Tick, OverdriveLeavesThePollToTheTimer) {
  Marks m;
  t_clock *c = clock_new(&m, QOR_METHOD(marks_fn));
  tick_at(t0_);
  clock_fset(c, t0_ + 2);
  sched_store(&qor_preempt, (char)1);
  tick_at(t0_ + 5);
  EXPECT_EQ(m.runs, 0);
  sched_store(&qor_preempt, (char)0);
  tick_at(t0_ + 6);
  EXPECT_EQ(m.runs, 1);
  EXPECT_EQ(m.in_poll, 1);
  EXPECT_EQ(sched_isinpoll(), 0);
  EXPECT_EQ(isr(), 0);
  clock_free((t_object *)c);
}

void queue_count(void *, t_symbol *, t_qor_int, t_atom *av) { (*(int *)av[0].a_w.w_obj)++; }

TEST_F(Tick, AStoppedSchedulerDropsItsClocksWhileTheQueueRuns) {
  Marks m;
  t_clock *c = clock_new(&m, QOR_METHOD(marks_fn));
  tick_at(t0_);
  clock_fset(c, t0_ + 1);
  sched_stop();
  EXPECT_EQ(c->c_head, nullptr);
  clock_fset(c, t0_ + 2);  // set while stopped: dropped by the next poll
  int queued = 0;
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = (t_object *)&queued;
  defer_low(nullptr, QOR_METHOD(queue_count), nullptr, 1, &a);
  tick_at(t0_ + 5);
  EXPECT_EQ(m.runs, 0);
  EXPECT_EQ(c->c_head, nullptr);
  EXPECT_EQ(queued, 1);

  sched_restart();
  clock_fset(c, t0_ + 6);
  tick_at(t0_ + 6);
  EXPECT_EQ(m.runs, 1);
  clock_free((t_object *)c);
}

TEST_F(Tick, TheStopKeyIsIgnoredDuringAFileDialogAndOneSecondAfter) {
  tick_at(t0_);
  EXPECT_EQ(sched_ignorecancel(1), 0);
  EXPECT_EQ(g_qor_inadvise, 1);
  EXPECT_TRUE(sched_stopkey_ignored());
  EXPECT_EQ(sched_ignorecancel(0), 1);
  EXPECT_EQ(g_qor_inadvise, 0);
  EXPECT_TRUE(sched_stopkey_ignored());
  tick_at(t0_ + 999);
  EXPECT_TRUE(sched_stopkey_ignored());
  tick_at(t0_ + 1000);
  EXPECT_FALSE(sched_stopkey_ignored());
}

// A clock delayed while the event timer sleeps (as a mouse click after a quiet
// while does) counts from the current time, which is also the time read then,
// on the global and on the main-thread scheduler.
TEST_F(Tick, WhileTheEventTimerSleepsTheSchedulersTimeGoesOn) {
  double start = t0_;
  for (t_scheduler *s : {scheduler_getglobal(0), scheduler_getglobal(1)}) {
    SCOPED_TRACE(s == scheduler_getglobal(0) ? "global" : "main thread");
    Marks m;
    t_clock *c = clock_new_withscheduler(&m, QOR_METHOD(marks_fn), s);
    tick_at(start);
    qor_tick_setsleeping(1);
    at(start + 5000);
    double now = 0;
    scheduler_gettime(s, &now);
    EXPECT_EQ(now, start + 5000);
    clock_delay(c, 300);
    qor_tick_setsleeping(0);  // woken by the clock
    tick_at(start + 5010);
    EXPECT_EQ(m.runs, 0);
    tick_at(start + 5300);
    tick_at(start + 5301);  // the main-thread scheduler runs at the previous poll's time
    EXPECT_EQ(m.runs, 1);
    clock_free((t_object *)c);
    start += 100000;
  }
}

TEST_F(Tick, SuspendAndResumeOnlyChangeTheFlag) {
  sched_suspend();
  EXPECT_EQ(g_sched_suspended, 1);
  tick_at(t0_ + 1);
  sched_resume();
  EXPECT_EQ(g_sched_suspended, 0);
}

}  // namespace
