// Transports on a scheduler of their own whose time the tests move by hand.
#pragma once

#include <gtest/gtest.h>

#include "core/runtime/clock.h"
#include "core/objects/object.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "itmlib/itm.h"
#include "itmlib/itmclock.h"
#include "kernel_fixture.h"

class ItmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { itm_initclass(); }
};

inline ::testing::Environment *const itm_environment = ::testing::AddGlobalTestEnvironment(new ItmEnvironment);

class TransportFixture : public ::testing::Test {
 protected:
  static constexpr double kStart = 1000.0;  // scheduler ms when a test begins

  void SetUp() override {
    itm_setresolution(480.0);
    sched_ = scheduler_new();
    scheduler_settime(sched_, kStart);
    t_ = itm_reference(itm_new(gensym("fixture"), sched_, nullptr));
    ASSERT_NE(t_, nullptr);
  }

  void TearDown() override {
    itm_dereference(t_);
    object_free(sched_);
    itm_setresolution(480.0);
  }

  // Runs the scheduler's clocks up to `ms` (absolute scheduler time).
  void run_to(double ms) { scheduler_run_flags(sched_, ms, SCHEDULER_RUN_MAINTHREAD); }
  // Runs the clocks due by `ms` after the start.
  void run_for(double ms) { run_to(kStart + ms); }

  // At 120 beats a minute and 480 ticks a beat, the scheduler ms at which a
  // transport started at kStart from tick 0 reaches a tick.
  static double ms_at(double ticks) { return kStart + ticks * 500.0 / 480.0; }

  t_scheduler *sched_ = nullptr;
  t_itm *t_ = nullptr;
};

