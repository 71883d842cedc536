// CmdPeriodDown, which the scheduler polls, beside a relaxed atomic load.
#include <benchmark/benchmark.h>

#include <atomic>

#include "core/runtime/inputstate.h"

#include "bench_check.h"

// The keys are up, so what is counted is the polls answered "up".
static void BM_CmdPeriodDown(benchmark::State &state) {
  double up = 0;
  for (auto _ : state) {
    auto down = CmdPeriodDown();
    benchmark::DoNotOptimize(down);
    up += !down;
  }
  bench_check::done(state, "answered_up", up);
}
BENCHMARK(BM_CmdPeriodDown);

static void BM_RelaxedAtomicLoad(benchmark::State &state) {
  static std::atomic<int> flag{0};
  double up = 0;
  for (auto _ : state) {
    int down = flag.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(down);
    up += !down;
  }
  bench_check::done(state, "answered_up", up);
}
BENCHMARK(BM_RelaxedAtomicLoad);
