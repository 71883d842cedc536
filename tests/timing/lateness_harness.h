// Lateness of a 1 ms repeating clock on the global scheduler while the main
// thread is busy, polled by the main thread (normal) or by the scheduler
// timer thread (overdrive). Shared by the benchmark and the printing test.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/runtime/clock.h"
#include "core/objects/obex_init.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/tick.h"
#include "timing/systimer.h"

namespace lateness {

struct Result {
  double p50 = 0, p99 = 0, max = 0;
  size_t samples = 0;
};

struct Probe {
  t_clock *clock = nullptr;
  std::vector<double> late;  // filled by whichever thread polls
  void (*each_tick)(void) = nullptr;  // extra work of the polling thread
};

inline void probe_tick(Probe *p) {
  p->late.push_back(systimer_gettime() - p->clock->c_logical);
  if (p->each_tick) p->each_tick();
  clock_fdelay(p->clock, 1.0);
}

inline double now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

inline void spin(double ms) {
  double end = now_ms() + ms;
  volatile unsigned sink = 0;
  while (now_ms() < end) sink = sink + 1;
}

// The main thread ticks every 2 ms between bursts of work: 1 ms of work per
// tick, and 15 ms every 50th tick. each_tick runs in every run of the clock.
inline Result run(double seconds, bool overdrive, void (*each_tick)(void) = nullptr) {
  startup_fillhooks();
  obex_kernel_startup();
  systimer_setsource(nullptr);
  systimer_setinterval(1.0);
  sched_store(&qor_preempt, (char)(overdrive ? 1 : 0));
  Probe p;
  p.late.reserve((size_t)(seconds * 1500) + 1000);
  p.each_tick = each_tick;
  p.clock = clock_new(&p, QOR_METHOD(probe_tick));
  sched_start();
  clock_fdelay(p.clock, 1.0);
  const double end = now_ms() + seconds * 1000.0;
  for (long n = 1; now_ms() < end; n++) {
    spin(n % 50 == 0 ? 15.0 : 1.0);
    qor_tick();
    double next = now_ms() + 1.0;
    while (now_ms() < next) {
      struct timespec ts = {0, 200000};
      nanosleep(&ts, nullptr);
    }
  }
  clock_unset(p.clock);
  sched_close();  // joins the timer thread
  clock_unset(p.clock);
  clock_free((t_object *)p.clock);
  sched_store(&qor_preempt, (char)0);

  Result r;
  r.samples = p.late.size();
  if (p.late.empty()) return r;
  std::sort(p.late.begin(), p.late.end());
  auto at = [&](double q) { return p.late[std::min(p.late.size() - 1, (size_t)(q * (double)p.late.size()))]; };
  r.p50 = at(0.50);
  r.p99 = at(0.99);
  r.max = p.late.back();
  return r;
}

}  // namespace lateness
