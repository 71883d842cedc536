// Text field layout: "getlayoutinfo" answered from the layout cache against a
// measurement with the box's font (the cache emptied before each call).
#include <benchmark/benchmark.h>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/textfield.h"

#include "bench_box.h"
#include "bench_check.h"

namespace {

t_object *field() {
  static t_object *tf = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    bench_box::register_class("benchbox", QOR_BOX_COLORATTR);
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    t_atom a;
    atom_setobj(&a, p);
    t_object *box = (t_object *)object_new_typed(gensym("box"), gensym("benchbox"), 1, &a);
    t_object *x = (t_object *)object_new(gensym("nobox"), gensym("textfield"), box);
    object_method(x, gensym("settext"), (void *)"metro 500 @active 1 @quantize 4n");
    return x;
  }();
  return tf;
}

// The lines of the text's layout.
t_qor_int measure(t_object *x) {
  double w = 120, h = 20, minw = 0, minh = 0;
  t_qor_int lines = 0;
  object_method(x, gensym("getlayoutinfo"), (void *)1, &w, &h, &lines, &minw, &minh);
  benchmark::DoNotOptimize(h);
  return lines;
}

void BM_LayoutCached(benchmark::State &state) {
  t_object *x = field();
  measure(x);
  double lines = 0;
  for (auto _ : state) lines += (double)measure(x);
  bench_check::done(state, "lines", lines);
}
BENCHMARK(BM_LayoutCached);

// "getptr" empties the cache, so each call measures the text anew.
void BM_LayoutMeasured(benchmark::State &state) {
  t_object *x = field();
  double lines = 0;
  for (auto _ : state) {
    object_method(x, gensym("getptr"));
    lines += (double)measure(x);
  }
  bench_check::done(state, "lines", lines);
}
BENCHMARK(BM_LayoutMeasured);

}  // namespace
