// Running the toolkit's messages together with the kernel's queues.
#pragma once

#include <functional>

#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"

namespace gui_test {

// One pass of the kernel's queues, however many events wait.
inline void tick() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

// Runs the toolkit's messages and the kernel's queues until done().
inline bool run_ticking(const std::function<bool()> &done, int timeout = 3000) {
  return run_until(
      [&] {
        tick();
        return done();
      },
      timeout);
}

}  // namespace gui_test
