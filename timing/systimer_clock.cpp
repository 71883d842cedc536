// The clock source of the scheduler timer: CLOCK_MONOTONIC in nanoseconds,
// read as milliseconds since its first use, shifted by systimer_settime.
#include "timing/systimer.h"

#include <time.h>

#include <atomic>
#include <cmath>

#include "timing/systimer_private.h"

namespace {

std::atomic<t_systimer_source> s_source{nullptr};
// Raw reading at which the timer's time is 0; 0 until first use.
std::atomic<int64_t> s_start_ns{0};
std::atomic<bool> s_initialised{false};

int64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void init_once() {
  if (s_initialised.load(std::memory_order_acquire)) return;
  bool expected = false;
  int64_t now = systimer_raw_ns();
  // The first reader fixes the start; others keep it.
  if (s_initialised.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
    s_start_ns.store(now, std::memory_order_release);
}

}  // namespace

int64_t systimer_raw_ns() {
  t_systimer_source src = s_source.load(std::memory_order_acquire);
  return src ? src() : monotonic_ns();
}

bool systimer_source_is_monotonic() { return s_source.load(std::memory_order_acquire) == nullptr; }

int64_t systimer_start_ns() {
  init_once();
  return s_start_ns.load(std::memory_order_acquire);
}

void systimer_setsource(t_systimer_source source) { s_source.store(source, std::memory_order_release); }

double systimer_gettime(void) {
  int64_t start = systimer_start_ns();
  return (double)(systimer_raw_ns() - start) / 1000000.0;
}

void systimer_settime(double time) {
  init_once();
  double reading = systimer_gettime();
  // Rounded, not cut: the time set is the time read.
  s_start_ns.fetch_add(std::llround((reading - time) * 1000000.0), std::memory_order_acq_rel);
  systimer_store_current(time);
}
