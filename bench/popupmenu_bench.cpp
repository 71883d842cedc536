// The size estimate of a 50-item menu in the dark style.
#include <benchmark/benchmark.h>

#include <string>

#include "core/objects/obex_init.h"
#include "graphics/jpopupmenu.h"

#include "bench_check.h"

namespace {

// A separator goes in before items 10, 20, 30, 40 and 50, making 55 rows. The flags vary the rows:
// multiples of 3 set the first, 16 items, and multiples of 7 the second, 7 items, with 21 and 42
// having both.
void Menu_EstimateFiftyItems(benchmark::State &state) {
  obex_kernel_startup();
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, 1, 12, 0);
  for (int i = 1; i <= 50; ++i) {
    if (i % 10 == 0) jpopupmenu_addseperator(menu);
    const std::string text = "Menu item number " + std::to_string(i);
    jpopupmenu_additem(menu, i, text.c_str(), nullptr, i % 3 == 0, i % 7 == 0, nullptr);
  }
  t_qor_int w = 0, h = 0;
  for (auto _ : state) {
    jpopupmenu_estimatesize(menu, &w, &h);
    benchmark::DoNotOptimize(w + h);
  }
  jpopupmenu_destroy(menu);
  bench_check::each(state, "height", (double)h);
}
BENCHMARK(Menu_EstimateFiftyItems)->Unit(benchmark::kMicrosecond);

}  // namespace
