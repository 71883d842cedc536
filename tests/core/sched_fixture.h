// A fixture for scheduler tests: the scheduler timer's clock source frozen at
// an injected time, default settings, empty global list and queue.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/runtime/clock.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "timing/systimer.h"

inline std::atomic<int64_t> g_fake_ns{0};
inline int64_t fake_source() { return g_fake_ns.load(); }

class SchedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts later than the one before, than the real clock and
    // than the timer's time as earlier tests left it (the system queue
    // remembers its last flush, which they may have made at any of these).
    static double base = 0.0;
    timespec real{};
    clock_gettime(CLOCK_MONOTONIC, &real);
    double real_ms = (double)real.tv_sec * 1000.0 + (double)(real.tv_nsec / 1000000);  // whole ms
    const double left = std::floor(systimer_gettime());
    base = std::max({base, real_ms, left}) + 1000000.0;
    systimer_setsource(fake_source);
    t0_ = base;
    // Elements an earlier test left in the system queue are run well before
    // the start, so that neither they nor their flush hold the test back.
    at(t0_ - 1000.0);
    flush_system_queue();
    at(t0_);
    sched_store(&qor_preempt, (char)0);
    sched_restart();
    sched_setpollthrottle(20, nullptr);
    sched_setqueuethrottle(10, nullptr);
    sched_setslop(25.0, nullptr);
    sysqelem_setthrottle(1000, nullptr);
    g_qor_flushrate = 33.333333;
    sched_disablequeue(nullptr);
    drain();
  }

  void TearDown() override {
    drain();
    sched_restart();
    sched_setpollthrottle(20, nullptr);
    sched_setqueuethrottle(10, nullptr);
    sched_setslop(25.0, nullptr);
    sysqelem_setthrottle(1000, nullptr);
    g_qor_flushrate = 33.333333;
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

  // One flush of the whole system queue at the current time.
  static void flush_system_queue() {
    t_qor_int old = 0;
    sysqelem_setthrottle(1000000, &old);
    sysqelem_dequeue();
    sysqelem_setthrottle(old, nullptr);
  }

  // Runs the queue until it is empty and drops the global scheduler's clocks.
  static void drain() {
    t_qor_int old = 0;
    sched_setqueuethrottle(30000, &old);
    for (int i = 0; i < 4; i++) sched_dequeue();
    sched_setqueuethrottle(old, nullptr);
    t_scheduler *g = scheduler_getglobal(0);
    critical_enter(g->s_listcrit);
    clock_list_empty_locked(&g->s_clocks);
    critical_exit(g->s_listcrit);
  }
};
