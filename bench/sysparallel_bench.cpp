// Parallel tasks: one execution of 4 trivial workers (3 pool threads and the
// caller), against a condition-variable fan-out and fan-in over 4 std::threads
// in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/sysparallel.h"

#include "bench_check.h"

namespace {

std::atomic<long> s_work{0};
void trivial(t_sysparallel_worker *) { s_work.fetch_add(1, std::memory_order_relaxed); }

void BM_SysparallelExecute4(benchmark::State &state) {
  obex_kernel_startup();
  t_sysparallel_task *task = sysparallel_task_new((void *)1, trivial, 4);
  sysparallel_task_execute(task);  // the pool threads exist from here on
  const long before = s_work.load();
  for (auto _ : state)
    if (sysparallel_task_execute(task)) state.SkipWithError("pool busy");
  object_free(task);
  bench_check::done(state, "worker_runs", (double)(s_work.load() - before));
}
BENCHMARK(BM_SysparallelExecute4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four threads wait for a new generation, each does the work and reports.
class FanOut {
 public:
  explicit FanOut(int n) {
    for (int i = 0; i < n; i++) threads_.emplace_back([this] { loop(); });
  }
  ~FanOut() {
    {
      std::lock_guard<std::mutex> hold(m_);
      quit_ = true;
    }
    go_.notify_all();
    for (auto &t : threads_) t.join();
  }
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    done_ = 0;
    generation_++;
    go_.notify_all();
    finished_.wait(lock, [&] { return done_ == (int)threads_.size(); });
  }

 private:
  void loop() {
    long seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      go_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      lock.unlock();
      s_work.fetch_add(1, std::memory_order_relaxed);
      lock.lock();
      if (++done_ == (int)threads_.size()) finished_.notify_one();
    }
  }
  std::mutex m_;
  std::condition_variable go_, finished_;
  std::vector<std::thread> threads_;
  long generation_ = 0;
  int done_ = 0;
  bool quit_ = false;
};

void BM_CondvarFanOut4(benchmark::State &state) {
  FanOut fan(4);
  fan.run();
  const long before = s_work.load();
  for (auto _ : state) fan.run();
  bench_check::done(state, "worker_runs", (double)(s_work.load() - before));
}
BENCHMARK(BM_CondvarFanOut4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
