// A fixture for scheduler tests: the scheduler timer's clock source frozen at
// an injected time, default settings, empty global list and queue.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>

#include "core/clock.h"
#include "core/qelem.h"
#include "core/sched.h"
#include "core/sched_atomic.h"
#include "core/sched_private.h"
#include "core/scheduler.h"
#include "core/tick.h"
#include "kernel_fixture.h"
#include "timing/systimer.h"

inline std::atomic<int64_t> g_fake_ns{0};
inline int64_t fake_source() { return g_fake_ns.load(); }

class SchedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests without this fixture may have moved the timer ahead of the real clock.
    const double kept = systimer_gettime();
    systimer_setsource(fake_source);
    // Every test starts later than the one before and than the real clock
    // (the system queue remembers its last flush, which earlier tests may
    // have made at real time).
    static double base = 0.0;
    timespec real{};
    clock_gettime(CLOCK_MONOTONIC, &real);
    double real_ms = (double)real.tv_sec * 1000.0 + (double)(real.tv_nsec / 1000000);  // whole ms
    if (kept > real_ms) real_ms = (double)(int64_t)kept + 1.0;  // whole ms
    base = (base > real_ms ? base : real_ms) + 1000000.0;
    t0_ = base;
    at(t0_);
    sched_store(&qor_preempt, (char)0);
    sched_restart();
    sched_setpollthrottle(20, nullptr);
    sched_setqueuethrottle(10, nullptr);
    sched_setslop(25.0, nullptr);
    sched_disablequeue(nullptr);
    drain();
  }

  void TearDown() override {
    drain();
    sched_restart();
    sched_setpollthrottle(20, nullptr);
    sched_setqueuethrottle(10, nullptr);
    sched_setslop(25.0, nullptr);
    systimer_setsource(nullptr);
  }

  double t0_ = 0.0;  // the test's start time

  // The timer's kept time and its clock source both read `ms` from now on.
  static void at(double ms) { systimer_settime(ms); }

  // Moves the clock source alone (the kept time stays) to read `ms`.
  static void source_at(double ms) {
    g_fake_ns.fetch_add((int64_t)((ms - systimer_gettime()) * 1000000.0));
  }

  // One main-thread tick at the given time.
  static void tick_at(double ms) {
    at(ms);
    qor_tick();
  }

  static double global_time() {
    double t = 0;
    scheduler_gettime(nullptr, &t);
    return t;
  }

  // Runs the queue until it is empty and drops the global scheduler's clocks.
  static void drain() {
    t_atom_long old = 0;
    sched_setqueuethrottle(30000, &old);
    for (int i = 0; i < 4; i++) sched_dequeue();
    sched_setqueuethrottle(old, nullptr);
    t_scheduler *g = scheduler_getglobal(0);
    critical_enter(g->s_listcrit);
    clock_list_empty_locked(&g->s_clocks);
    critical_exit(g->s_listcrit);
  }
};
