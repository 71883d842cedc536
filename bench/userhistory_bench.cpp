// The typed-text history: a search over 10,000 entries of one category.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/objects/obex_init.h"
#include "core/runtime/userhistory.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include "bench_check.h"

namespace {

// Fills one category with 10,000 made-up names, then times searches for a short text in it; the
// filling comes before the loop and is not timed.
void BM_UserhistorySearch10000(benchmark::State &state) {
  setenv("XDG_CONFIG_HOME", "/nonexistent-qor-bench", 1);  // no history file is read
  obex_kernel_startup();
  t_symbol *category = gensym("bench_newobj");
  for (int i = 0; i < 10000; i++) {
    char text[32];
    snprintf(text, sizeof text, "object%05d~", i);
    userhistory_add(category, gensym(text), gensym("object"), nullptr);
  }
  t_qor_int found = 0;
  for (auto _ : state) {
    t_qor_int count = 0;
    t_symbol **texts = nullptr, **kinds = nullptr;
    userhistory_search(category, "ct12", &count, &texts, &kinds);
    // Overwritten on each pass, so the figure reported is the last search's count, not a sum.
    found = count;
    // The caller frees both arrays, and doing so inside the loop makes it part of the measured
    // time.
    sysmem_freeptr(texts);
    sysmem_freeptr(kinds);
  }
  bench_check::each(state, "matches", (double)found);
}
BENCHMARK(BM_UserhistorySearch10000)->Unit(benchmark::kMicrosecond);

}  // namespace
