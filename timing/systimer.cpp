// The scheduler timer thread: sleeps on CLOCK_MONOTONIC to absolute deadlines
// (clock_nanosleep) and fires once per interval. A late wake-up, however late,
// is one firing that resynchronises the kept time; nothing is repeated to
// catch up.
#include "timing/systimer.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/runtime/console.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "timing/systimer_private.h"

double g_timer_current_time = 0.0;
double g_timer_increment = 0.0;
const double g_timer_minincrement = 1.0;

namespace {

// Longest single sleep, so that a stop or a shifted clock source is noticed.
constexpr double kMaxSleepMs = 50.0;

std::mutex s_control;
pthread_t s_thread;
std::atomic<t_qor_int> s_systimer_started{0};
// Each thread runs while the generation it was started with is current.
std::atomic<uint64_t> s_generation{0};
std::atomic<t_qor_int> s_firings{0}, s_resyncs{0};
// Out of overdrive no clock runs on the timer thread: it parks, and while it
// does its readers work out the kept time that its firings would have kept.
std::atomic<bool> s_parked{false};

double interval() {
  double d = sched_load_double(&g_timer_increment);
  return d < g_timer_minincrement ? g_timer_minincrement : d;
}

void sleep_until(double deadline, double now) {
  if (deadline > now + kMaxSleepMs) deadline = now + kMaxSleepMs;
  if (systimer_source_is_monotonic()) {
    int64_t target = systimer_start_ns() + (int64_t)(deadline * 1000000.0);
    struct timespec ts = {(time_t)(target / 1000000000), (long)(target % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  } else {
    double wait = deadline - now;
    struct timespec ts = {(time_t)(wait / 1000.0), (long)((wait - 1000.0 * (time_t)(wait / 1000.0)) * 1e6)};
    nanosleep(&ts, nullptr);
  }
}

// Keeps the worked-out time and fires again from its next deadline.
double unpark() {
  const double kept = systimer_currenttime();
  systimer_store_current(kept);
  s_parked.store(false);
  return kept;
}

void *timer_main(void *arg) {
  const uint64_t generation = (uint64_t)(uintptr_t)arg;
  // The default timer slack of 50 us would make every wake-up late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  // A real-time policy where the system allows it; an ordinary thread otherwise.
  struct sched_param param = {};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  double deadline = -1e300;  // the first firing is at once
  while (s_generation.load(std::memory_order_acquire) == generation) {
    double now = systimer_gettime();
    if (!sched_load(&qor_preempt)) {
      s_parked.store(true);
      sleep_until(now + kMaxSleepMs, now);
      continue;
    }
    if (s_parked.load()) deadline = unpark();
    if (now < deadline) {
      sleep_until(deadline, now);
      continue;
    }
    deadline = systimer_fire(now);
  }
  if (s_parked.load()) unpark();
  return nullptr;
}

}  // namespace

void systimer_store_current(double time) { sched_store_double(&g_timer_current_time, time); }

double systimer_currenttime(void) {
  const double kept = sched_load_double(&g_timer_current_time);
  if (!s_parked.load()) return kept;
  // The deadline after the last firing the parked timer would have made.
  const double d = interval();
  const double now = systimer_gettime();
  return now < kept ? kept : kept + (std::floor((now - kept) / d) + 1.0) * d;
}

double systimer_fire(double now) {
  double d = interval();
  double current = systimer_currenttime();
  if (now - current > d || now - current < -d) {
    // Back to the latest firing time of the interval's grid that is not
    // later than now: the clock source's time, give or take less than one
    // interval, without shifting the phase that clocks were set against.
    current += std::floor((now - current) / d) * d;
    systimer_store_current(current);
    s_resyncs.fetch_add(1, std::memory_order_relaxed);
  }
  if (sched_load(&qor_preempt)) {
    systimer_pollaction();
    d = interval();
    current = systimer_currenttime();
  }
  // The next deadline is exact: a fractional interval is never rounded, so
  // the kept time neither runs ahead of the clock source nor jumps back.
  current += d;
  systimer_store_current(current);
  s_firings.fetch_add(1, std::memory_order_relaxed);
  return current;
}

void systimer_counts(t_qor_int *firings, t_qor_int *resyncs) {
  if (firings) *firings = s_firings.load(std::memory_order_relaxed);
  if (resyncs) *resyncs = s_resyncs.load(std::memory_order_relaxed);
}

void systimer_start(void) {
  std::lock_guard<std::mutex> lock(s_control);
  if (s_systimer_started.load()) return;
  systimer_gettime();  // initialises the clock source
  if (sched_load_double(&g_timer_increment) == 0.0) sched_store_double(&g_timer_increment, 1.0);
  uint64_t generation = s_generation.fetch_add(1) + 1;
  if (pthread_create(&s_thread, nullptr, timer_main, (void *)(uintptr_t)generation) != 0) {
    error("systimer_start: could not start the timer thread");
    return;
  }
  s_systimer_started.store(1);
}

void systimer_stop(void) {
  pthread_t thread;
  {
    std::lock_guard<std::mutex> lock(s_control);
    if (!s_systimer_started.load()) return;
    s_systimer_started.store(0);
    s_generation.fetch_add(1);
    thread = s_thread;
  }
  // Stopped from its own poll (a takeover), the thread ends after it returns.
  if (pthread_equal(thread, pthread_self()))
    pthread_detach(thread);
  else
    pthread_join(thread, nullptr);
}

t_qor_int systimer_started(void) { return s_systimer_started.load(); }

void systimer_setinterval(double milliseconds) {
  sched_store_double(&g_timer_increment,
                     milliseconds > g_timer_minincrement ? milliseconds : g_timer_minincrement);
}

void systimer_pollaction(void) { sched_poll(0); }

void systimer_takeaction(void) {
  if (!sched_load(&qor_preempt)) return;
  double t = sched_load_double(&g_sched_over.time);
  double reading = systimer_gettime();
  if (reading - t > 100.0 || reading - t < -100.0) systimer_settime(t);
  sched_takepoll(0, &t);
}

t_qor_int substack2(void) {
  post("substack2: not supported!");
  return 0;
}

t_qor_int inisr_set(void) {
  post("inisr_set: not supported!");
  return 0;
}

t_qor_int isr_set(void) {
  post("isr_set: not supported!");
  return 0;
}

void mactimer_statsclear(void) {}
void mactimer_statsprint(void) {}
