// The console with its window object present: one post (ring and wake-up),
// the main thread's cost of turning 10,000 lines into rows, beside a toolkit
// list box over a string array fed in batches of 128, and 10 s of 10,000
// lines a second from the scheduler thread beside a 1 ms clock.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/runtime/console.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/sysmem.h"
#include "system/macho/machoglue.h"
#include "tests/timing/lateness_harness.h"
#include "toolwindows/jqorwindow_private.h"

#include "bench_check.h"

namespace {

t_jqorwindow *console() {
  static t_jqorwindow *x = [] {
    startup_fillhooks();
    machoglue_init();
    obex_kernel_startup();
    jpatcher_api_init();
    console_ring_setecho(0);
    return jqorwindow_getinstance();
  }();
  return x;
}

void drain(t_jqorwindow *x) {
  while (console_ring_count(console_ring_get())) jqorwindow_qfn(x);
}

void clear(t_jqorwindow *x) { qorviewer_clearrows(x->viewer); }

void BM_PostWithConsole(benchmark::State &state) {
  t_jqorwindow *x = console();
  int n = 0;
  double rows = 0;
  for (auto _ : state) {
    post("line %d from the benchmark", n++);
    if (n % 5000 == 0) {
      state.PauseTiming();
      drain(x);
      rows += (double)linklist_getsize(x->viewer->rows);
      clear(x);
      state.ResumeTiming();
    }
  }
  drain(x);
  rows += (double)linklist_getsize(x->viewer->rows);
  clear(x);
  bench_check::done(state, "rows", rows);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostWithConsole);

// Each post timed alone from another thread while the main thread drains:
// the 99th percentile in microseconds.
void BM_PostLatencyFromAThread(benchmark::State &state) {
  t_jqorwindow *x = console();
  double rows = 0;
  for (auto _ : state) {
    std::vector<double> took(20000);
    std::atomic<bool> done{false};
    std::thread poster([&] {
      for (size_t i = 0; i < took.size(); i++) {
        auto t0 = std::chrono::steady_clock::now();
        post("line %d from the benchmark", (int)i);
        took[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (i % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      done = true;
    });
    while (!done) {
      drain(x);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    poster.join();
    drain(x);
    rows += (double)linklist_getsize(x->viewer->rows);
    clear(x);
    std::sort(took.begin(), took.end());
    state.counters["p50_us"] = took[took.size() / 2];
    state.counters["p99_us"] = took[took.size() * 99 / 100];
  }
  bench_check::done(state, "rows", rows);
}
BENCHMARK(BM_PostLatencyFromAThread)->Iterations(3)->Unit(benchmark::kMillisecond);

// Main-thread cost per 10,000 lines: the drain into rows and batches.
void BM_DrainTenThousandLines(benchmark::State &state) {
  t_jqorwindow *x = console();
  double rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear(x);
    for (int i = 0; i < 10000; i++) post("line %d from the benchmark", i);
    state.ResumeTiming();
    drain(x);
    state.PauseTiming();
    rows += (double)linklist_getsize(x->viewer->rows);
    state.ResumeTiming();
  }
  clear(x);
  bench_check::done(state, "rows", rows);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrainTenThousandLines)->Unit(benchmark::kMillisecond);

// The baseline: a toolkit list box over a string array that takes the same
// texts 128 at a time, each batch followed by one update and one scroll.
struct ArrayModel : juce::ListBoxModel {
  juce::StringArray rows;
  int getNumRows() override { return rows.size(); }
  void paintListBoxItem(int, juce::Graphics &, int, int, bool) override {}
};

void BM_ListBoxTenThousandLines(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  char line[64];
  double rows = 0;
  for (auto _ : state) {
    ArrayModel model;
    juce::ListBox box("baseline", &model);
    box.setRowHeight(18);
    box.setSize(575, 480);
    juce::StringArray batch;
    auto hand_over = [&] {
      model.rows.addArray(batch);
      batch.clear();
      box.updateContent();
      box.scrollToEnsureRowIsOnscreen(model.rows.size() - 1);
    };
    for (int i = 0; i < 10000; i++) {
      snprintf(line, sizeof line, "line %d from the benchmark", i);
      batch.add(line);
      if (batch.size() == 128) hand_over();
    }
    if (!batch.isEmpty()) hand_over();
    benchmark::DoNotOptimize(model.rows.size());
    rows += model.rows.size();
  }
  bench_check::done(state, "rows", rows);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListBoxTenThousandLines)->Unit(benchmark::kMillisecond);

// Ten lines in each run of the 1 ms clock: 10,000 a second.
std::atomic<long> s_streamed{0};
void post_ten(void) {
  for (int i = 0; i < 10; i++) post("stream line %ld", s_streamed.fetch_add(1, std::memory_order_relaxed));
}

// The scheduler thread polls clocks (overdrive) and posts; the main thread
// runs its usual ticks, which drain the console. Rows beyond the lines
// posted would be the overflow report.
void BM_StreamFromTheSchedulerThread(benchmark::State &state) {
  t_jqorwindow *x = console();
  lateness::Result r;
  long rows = 0;
  for (auto _ : state) {
    clear(x);
    s_streamed = 0;
    r = lateness::run(10.0, true, post_ten);
    drain(x);
    rows = linklist_getsize(x->viewer->rows);
  }
  clear(x);
  bench_check::each(state, "lines", (double)s_streamed.load());
  state.counters["overflow_rows"] = (double)(rows - s_streamed.load());
  state.counters["clock_p50_ms"] = r.p50;
  state.counters["clock_p99_ms"] = r.p99;
  state.counters["clock_max_ms"] = r.max;
}
BENCHMARK(BM_StreamFromTheSchedulerThread)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
