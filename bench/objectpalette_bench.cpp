// Object palette: the type-ahead search over the captions of 500 icons.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "docs/objectpalette.h"

#include "bench_check.h"

namespace {

// Times one type-ahead search over generated captions and counts the searches that answer an index
// of zero or more. No caption equals the typed "pirl.m4", but four begin with it: pirl.m402,
// pirl.m428, pirl.m454 and pirl.m480.
void BM_TypeAhead500Icons(benchmark::State &state) {
  static const bool started = [] {
    startup_fillhooks();
    obex_kernel_startup();
    return true;
  }();
  (void)started;
  t_objectpalette *palette = objectpalette_new();
  std::vector<std::string> names;
  for (int i = 0; i < 500; i++) names.push_back("pirl." + std::string(1, (char)('a' + i % 26)) + std::to_string(i));
  // Pointers are taken only once names is full, since growing that vector could move its strings
  // and leave them dangling.
  std::vector<const char *> captions;
  for (const std::string &n : names) captions.push_back(n.c_str());
  std::strcpy(palette->typeahead, "pirl.m4");
  double found = 0;
  for (auto _ : state) {
    t_qor_int best = objectpalette_stringsearch(palette, (t_qor_int)captions.size(), captions.data());
    benchmark::DoNotOptimize(best);
    found += best >= 0;
  }
  object_free(palette);
  bench_check::done(state, "found", found);
}
BENCHMARK(BM_TypeAhead500Icons)->Unit(benchmark::kMicrosecond);

}  // namespace
