// CmdPeriodDown, which the scheduler polls, beside a relaxed atomic load.
#include <benchmark/benchmark.h>

#include <atomic>

#include "core/runtime/inputstate.h"

static void BM_CmdPeriodDown(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(CmdPeriodDown());
}
BENCHMARK(BM_CmdPeriodDown);

static void BM_RelaxedAtomicLoad(benchmark::State &state) {
  static std::atomic<int> flag{0};
  for (auto _ : state) benchmark::DoNotOptimize(flag.load(std::memory_order_relaxed));
}
BENCHMARK(BM_RelaxedAtomicLoad);
