// The web view box's history: 10,000 visits of distinct pages recorded, and
// the same pages revisited in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/obex_init.h"
#include "docs/zuve.h"
#include "system/macho/machoglue.h"

#include "bench_check.h"

namespace {

// Times adding page addresses to a web box's history, once into an empty history and once into one
// that already holds them all. The addresses are made before timing starts, and record() adds them
// in order. The boxes are plain zeroed structs on the stack, so each history must be released by
// hand with zuve_history_free.
constexpr int kVisits = 10000;

void start() {
  static bool started = [] {
    machoglue_init();
    obex_kernel_startup();
    zuve_history_initclass();
    return true;
  }();
  (void)started;
}

std::vector<std::string> urls(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back("file:///app/docs/vignettes/page" + std::to_string(i) + ".html");
  return out;
}

void record(t_zuve &box, const std::vector<std::string> &pages) {
  char buffer[2048];
  for (const std::string &u : pages) {
    // Each address is copied afresh into the buffer handed to the history; one longer than 2,047
    // characters would be cut.
    snprintf(buffer, sizeof buffer, "%s", u.c_str());
    benchmark::DoNotOptimize(zuve_history_add(&box, buffer, sizeof buffer, nullptr));
  }
}

void BM_TenThousandVisits(benchmark::State &state) {
  start();
  const std::vector<std::string> pages = urls(kVisits);
  double entries = 0;
  for (auto _ : state) {
    t_zuve box;
    memset(&box, 0, sizeof box);
    // Must follow the memset, which would clear it.
    box.pushflag = 1;
    record(box, pages);
    state.PauseTiming();
    // The count is read before the history is freed, and both are left out of the time.
    entries += (double)zuve_history_count(&box);
    zuve_history_free(&box);
    state.ResumeTiming();
  }
  bench_check::done(state, "entries", entries);
  state.SetItemsProcessed(state.iterations() * kVisits);
}
BENCHMARK(BM_TenThousandVisits)->Unit(benchmark::kMillisecond);

void BM_TenThousandRevisits(benchmark::State &state) {
  start();
  const std::vector<std::string> pages = urls(kVisits);
  t_zuve box;
  memset(&box, 0, sizeof box);
  box.pushflag = 1;
  // Fills the history once, untimed, so that each timed pass meets only addresses already added.
  record(box, pages);
  for (auto _ : state) record(box, pages);
  bench_check::each(state, "entries", (double)zuve_history_count(&box));
  zuve_history_free(&box);
  state.SetItemsProcessed(state.iterations() * kVisits);
}
BENCHMARK(BM_TenThousandRevisits)->Unit(benchmark::kMillisecond);

}  // namespace
