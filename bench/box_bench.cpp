// Boxes: making and readying 5,000 boxes of a simple box class in one
// patcher (with and without a box dictionary that names an id and a
// rectangle), and writing their box entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

#include "bench_box.h"
#include "bench_check.h"

namespace {


void setup() {
  static bool done = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("benchbox", QOR_BOX_COLORATTR);
    return true;
  }();
  (void)done;
}

constexpr int k_boxes = 5000;

t_object *make(t_jpatcher *p, t_dictionary *d) {
  t_atom a[2];
  atom_setobj(&a[0], p);
  atom_setobj(&a[1], d);
  return (t_object *)object_new_typed(gensym("box"), gensym("benchbox"), d ? 2 : 1, a);
}

// Boxes without a dictionary: each gets a new id from the patcher. The
// larger count shows whether the time per box stays the same.
void BM_CreateAndReadyBoxes(benchmark::State &state) {
  setup();
  const int n = (int)state.range(0);
  double made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < n; i++) benchmark::DoNotOptimize(make(p, nullptr));
    state.PauseTiming();
    made += (double)jpatcher_getcount(p);
    object_free(p);
    state.ResumeTiming();
  }
  bench_check::done(state, "boxes", made);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateAndReadyBoxes)->Arg(k_boxes)->Arg(4 * k_boxes)->Unit(benchmark::kMillisecond);

// Boxes read from entries as a document loads them: an id each, and a rectangle.
void BM_CreateBoxesFromEntries(benchmark::State &state) {
  setup();
  const int n = (int)state.range(0);
  std::vector<t_dictionary *> entries;
  for (int i = 0; i < n; i++) {
    char text[128];
    snprintf(text, sizeof text, "@id obj-%d @patching_rect %d %d 60 22", i + 1, (i % 50) * 70, (i / 50) * 30);
    entries.push_back(dictionary_fromtext(text));
  }
  double made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    state.ResumeTiming();
    for (t_dictionary *d : entries) benchmark::DoNotOptimize(make(p, d));
    state.PauseTiming();
    made += (double)jpatcher_getcount(p);
    object_free(p);
    state.ResumeTiming();
  }
  for (t_dictionary *d : entries) object_free(d);
  bench_check::done(state, "boxes", made);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateBoxesFromEntries)->Arg(k_boxes)->Arg(4 * k_boxes)->Unit(benchmark::kMillisecond);

// Writing the box entries of 5,000 boxes.
void BM_WriteBoxEntries(benchmark::State &state) {
  setup();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  std::vector<t_jbox *> boxes;
  for (int i = 0; i < k_boxes; i++) boxes.push_back((t_jbox *)make(p, nullptr));
  double entries = 0;
  for (auto _ : state) {
    for (t_jbox *b : boxes) {
      t_dictionary *d = dictionary_new();
      jbox_appendtodictionary(b, d);
      benchmark::DoNotOptimize(d);
      entries += (double)dictionary_getentrycount(d);
      object_free(d);
    }
  }
  object_free(p);
  bench_check::done(state, "entries", entries);
  state.SetItemsProcessed(state.iterations() * k_boxes);
}
BENCHMARK(BM_WriteBoxEntries)->Unit(benchmark::kMillisecond);

}  // namespace
