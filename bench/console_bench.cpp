#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/console_ring.h"

#include "bench_check.h"

// Each posting thread also takes one line out per post, so the ring never
// fills and every figure is of stored lines (post + take); the full-ring case
// measures the drop path.

namespace {

int s_devnull = -1;
long devnull_write(int fd, const void *buf, size_t count) { return static_cast<long>(::write(s_devnull, buf, count)); }

// Whether a line was there to take.
bool take_one() {
  char *text = nullptr;
  if (console_ring_dequeue(console_ring_get(), nullptr, nullptr, nullptr, nullptr, &text)) return false;
  sysmem_freeptr(text);
  return true;
}

void drain_all() {
  char *text;
  while (!console_ring_dequeue(console_ring_get(), nullptr, nullptr, nullptr, nullptr, &text)) sysmem_freeptr(text);
}

void setup_quiet(const benchmark::State &) {
  console_ring_setecho(0);
  drain_all();
}

// The standard-output echo on, written to /dev/null: one write per line.
void setup_echo(const benchmark::State &) {
  if (s_devnull < 0) s_devnull = open("/dev/null", O_WRONLY);
  cpost_write = devnull_write;
  console_ring_setecho(1);
  drain_all();
}

void setup_full(const benchmark::State &) {
  console_ring_setecho(0);
  drain_all();
  for (int i = 0; i < CONSOLE_RING_CAPACITY + 1; ++i) post("fill");
}

void teardown(const benchmark::State &) {
  drain_all();
  console_ring_setecho(0);
  cpost_init();
}

void BM_PostAndTake(benchmark::State &state) {
  int n = 0;
  double taken = 0;
  for (auto _ : state) {
    post("line %d from a benchmark thread", n++);
    taken += take_one();
  }
  bench_check::done(state, "taken", taken);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndTake)->Setup(setup_quiet)->Teardown(teardown)->Threads(1)->Threads(4)->UseRealTime();

void BM_PostAndTakeWithEcho(benchmark::State &state) {
  int n = 0;
  double taken = 0;
  for (auto _ : state) {
    post("line %d from a benchmark thread", n++);
    taken += take_one();
  }
  bench_check::done(state, "taken", taken);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostAndTakeWithEcho)->Setup(setup_echo)->Teardown(teardown)->Threads(1)->Threads(4)->UseRealTime();

// A full ring that nothing drains: every line is dropped.
void BM_PostIntoFullRing(benchmark::State &state) {
  int n = 0;
  for (auto _ : state) post("line %d from a benchmark thread", n++);
  // The lines the full ring holds: it was full throughout.
  bench_check::each(state, "held", (double)console_ring_count(console_ring_get()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostIntoFullRing)->Setup(setup_full)->Teardown(teardown)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
