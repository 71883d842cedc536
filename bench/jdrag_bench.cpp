// Drag descriptions: finding a drag from its text among 1,000 existing ones,
// against the same text read as a number alone.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "patcher/jdrag.h"

#include "bench_check.h"

namespace {

// A thousand drags and their texts are made once, on the first call of drags(), which also runs
// the start-up steps, hooks before kernel. Both benchmarks step through the same texts in order:
// one turns each text back into a drag, the other only reads it as a hexadecimal number. The
// difference between them shows what finding the drag adds to the parse.
struct Drags {
  std::vector<t_object *> drags;
  std::vector<std::string> texts;
  Drags() {
    startup_fillhooks();
    obex_kernel_startup();
    for (int i = 0; i < 1000; i++) {
      drags.push_back(jdrag_new());
      texts.push_back(jdrag_tostring(drags.back()));
    }
  }
};

Drags &drags() {
  static Drags d;
  return d;
}

void BM_FromstringAmong1000(benchmark::State &state) {
  Drags &d = drags();
  size_t i = 0;
  double found = 0;
  for (auto _ : state) {
    auto *drag = jdrag_fromstring(d.texts[i].c_str());
    benchmark::DoNotOptimize(drag);
    found += drag != nullptr;
    // The index wraps from 999 to 0, so every drag is looked up in turn.
    i = (i + 1) % d.texts.size();
  }
  bench_check::done(state, "found", found);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromstringAmong1000);

// The parse alone, for scale.
void BM_StrtoullAlone(benchmark::State &state) {
  Drags &d = drags();
  size_t i = 0;
  double parsed = 0;
  for (auto _ : state) {
    unsigned long long v = strtoull(d.texts[i].c_str(), nullptr, 16);
    benchmark::DoNotOptimize(v);
    parsed += v != 0;
    i = (i + 1) % d.texts.size();
  }
  bench_check::done(state, "parsed", parsed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrtoullAlone);

}  // namespace
