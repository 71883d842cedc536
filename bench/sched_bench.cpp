// Scheduler figures: lateness of a 1 ms repeating clock over 10 s with the
// main thread busy (normal mode and overdrive), setting and unsetting a
// clock with 10, 100 and 1,000 clocks pending, and defer_low from 4 threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/clock.h"
#include "core/runtime/defer.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sched.h"
#include "core/runtime/scheduler.h"
#include "tests/timing/lateness_harness.h"

#include "bench_check.h"

namespace {

void BM_Lateness1msClock(benchmark::State &state) {
  const bool overdrive = state.range(0) != 0;
  lateness::Result r;
  for (auto _ : state) r = lateness::run(10.0, overdrive);
  state.SetLabel(overdrive ? "overdrive" : "normal");
  state.counters["p50_ms"] = r.p50;
  state.counters["p99_ms"] = r.p99;
  state.counters["max_ms"] = r.max;
  bench_check::each(state, "runs", (double)r.samples);
}
BENCHMARK(BM_Lateness1msClock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

long s_fired = 0;
void noop(void *) { s_fired++; }

void BM_ClockSetUnset(benchmark::State &state) {
  obex_kernel_startup();
  const int pending = (int)state.range(0);
  t_scheduler *s = scheduler_new();
  scheduler_settime(s, 1.0);
  std::vector<t_clock *> clocks;
  for (int i = 0; i < pending; i++) {
    t_clock *c = clock_new_withscheduler(nullptr, QOR_METHOD(noop), s);
    clock_fset(c, 1000.0 + (i * 7919 % 1000));
    clocks.push_back(c);
  }
  t_clock *probe = clock_new_withscheduler(nullptr, QOR_METHOD(noop), s);
  uint32_t seed = 12345;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    clock_fset(probe, 1000.0 + (seed >> 22));  // anywhere among the pending ones
    clock_unset(probe);
  }
  // Run past them all, again while clocks fire (a run executes at most the
  // poll throttle's number): the pending clocks fire, the unset probe does not.
  s_fired = 0;
  for (long before = -1; before != s_fired;) {
    before = s_fired;
    scheduler_run(s, 5000.0);
  }
  if (s_fired != pending) return state.SkipWithError("the pending clocks did not fire, or the unset one did");
  bench_check::each(state, "fired", (double)s_fired);
  for (t_clock *c : clocks) clock_free((t_object *)c);
  clock_free((t_object *)probe);
  object_free(s);
}
BENCHMARK(BM_ClockSetUnset)->Arg(10)->Arg(100)->Arg(1000);

std::atomic<long> s_delivered{0};
void count_call(void *, t_symbol *, t_qor_int, t_atom *) { s_delivered.fetch_add(1, std::memory_order_relaxed); }

void BM_DeferLowFromFourThreads(benchmark::State &state) {
  obex_kernel_startup();
  constexpr int kThreads = 4, kPerThread = 25000;
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  double delivered = 0;
  for (auto _ : state) {
    s_delivered.store(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t] {
        t_atom a;
        a.a_type = A_INT;
        a.a_w.w_long = t;
        for (int n = 0; n < kPerThread; n++) defer_low(nullptr, QOR_METHOD(count_call), nullptr, 1, &a);
      });
    for (std::thread &th : threads) th.join();
    while (s_delivered.load() < kThreads * kPerThread) sched_dequeue();
    delivered += (double)s_delivered.load();
  }
  bench_check::done(state, "delivered", delivered);
  sched_setqueuethrottle(old, nullptr);
  state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}
BENCHMARK(BM_DeferLowFromFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
