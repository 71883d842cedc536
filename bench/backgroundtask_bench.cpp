// Background tasks: start latency of a request with idle workers (from
// queueing to the task's first instruction, p50 and p99 over 500 requests),
// and the CPU time of the 4 idle polling workers over 10 s as a share of one
// core.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/runtime/backgroundtask.h"

#include "bench_check.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::atomic<long long> s_started{0};
void note_start(t_object *, void *, t_backgroundtask *) {
  s_started.store(clock_type::now().time_since_epoch().count());
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[(size_t)(p * (double)(v.size() - 1))];
}

void BM_BackgroundStartLatency(benchmark::State &state) {
  obex_kernel_startup();
  backgroundtask_init();
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 500; i++) {
      // Let the workers go idle again, at an offset that varies against their polling.
      std::this_thread::sleep_for(std::chrono::microseconds(7000 + 37 * (i % 100)));
      t_backgroundtask *request = nullptr;
      auto queued = clock_type::now();
      backgroundtask_execute(nullptr, nullptr, note_start, nullptr, &request, 0);
      backgroundtask_join(request);
      ms.push_back(std::chrono::duration<double, std::milli>(clock_type::duration(s_started.load()) -
                                                             queued.time_since_epoch())
                       .count());
    }
  }
  bench_check::each(state, "tasks_started", (double)ms.size());
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(BM_BackgroundStartLatency)->Iterations(1)->Unit(benchmark::kSecond);

double process_cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// The threads of the process beside the main one: the idle workers whose CPU
// time is measured, with the kernel's own.
double other_threads() {
  std::error_code error;
  double n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    n++;
  return n - 1;
}

void BM_IdleWorkersCpu(benchmark::State &state) {
  obex_kernel_startup();
  backgroundtask_init();
  // A task run shows the workers are started.
  t_backgroundtask *request = nullptr;
  backgroundtask_execute(nullptr, nullptr, note_start, nullptr, &request, 0);
  backgroundtask_join(request);
  double share = 0;
  for (auto _ : state) {
    double cpu = process_cpu_seconds();
    auto wall = clock_type::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double seconds = std::chrono::duration<double>(clock_type::now() - wall).count();
    share = (process_cpu_seconds() - cpu) / seconds;
  }
  state.counters["cpu_percent_of_core"] = share * 100.0;
  bench_check::each(state, "threads", other_threads());
}
BENCHMARK(BM_IdleWorkersCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
