#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/console.h"
#include "core/sysmem.h"
#include "toolwindows/console_ring.h"

namespace {

int s_devnull = -1;
long devnull_write(int fd, const void *buf, size_t count) { return static_cast<long>(::write(s_devnull, buf, count)); }

void drain_all() {
  char *text;
  while (!console_ring_dequeue(console_ring_get(), nullptr, nullptr, nullptr, nullptr, &text)) sysmem_freeptr(text);
}

// Takes lines out of the ring on a thread of its own, as the main thread does.
class Drainer {
 public:
  void start() {
    stop_ = false;
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        drain_all();
        std::this_thread::yield();
      }
    });
  }
  void stop() {
    stop_ = true;
    thread_.join();
    drain_all();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Drainer s_drainer;

void setup_quiet(const benchmark::State &) {
  console_ring_setecho(0);
  drain_all();
  s_drainer.start();
}

void setup_echo(const benchmark::State &) {
  if (s_devnull < 0) s_devnull = open("/dev/null", O_WRONLY);
  cpost_write = devnull_write;
  console_ring_setecho(1);
  drain_all();
  s_drainer.start();
}

void teardown(const benchmark::State &) {
  s_drainer.stop();
  console_ring_setecho(0);
  cpost_init();
}

void BM_PostIntoRing(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) post("line %d from a benchmark thread", n++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostIntoRing)->Setup(setup_quiet)->Teardown(teardown)->Threads(1)->Threads(4)->UseRealTime();

// With the standard-output echo on (written to /dev/null): one write per line.
void BM_PostWithEcho(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) post("line %d from a benchmark thread", n++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostWithEcho)->Setup(setup_echo)->Teardown(teardown)->Threads(1)->Threads(4)->UseRealTime();

// A full ring that nothing drains: every line is dropped.
void setup_full(const benchmark::State &) {
  console_ring_setecho(0);
  for (int i = 0; i < CONSOLE_RING_CAPACITY + 1; ++i) post("fill");
}

void BM_PostIntoFullRing(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) post("line %d from a benchmark thread", n++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostIntoFullRing)
    ->Setup(setup_full)
    ->Teardown([](const benchmark::State &) { drain_all(); })
    ->Threads(4)
    ->UseRealTime();

}  // namespace
