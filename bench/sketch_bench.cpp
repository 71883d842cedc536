// The sketch object: a 40 x 40 sphere drawn into a 512 x 512 picture without
// antialiasing (target: 60 frames a second), and "getoffscreen" against a bare
// glFinish on the same context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Draws a sphere with a sketch object and times fetching the picture, or a bare glFinish in its
// place. Each benchmark makes its own object here and frees it after its loop; the start-up calls
// run once, in the order written, before the first object is made. Clearing and drawing are inside
// the timed loop in all three benchmarks, so the cost of getoffscreen shows as a difference
// between them and not as a figure of its own.
t_object *make_sketch() {
  static bool started = (startup_fillhooks(), obex_kernel_startup(), true);  // the hooks make the sketch class
  (void)started;
  t_atom size[2];
  atom_setlong(size, 512);
  atom_setlong(size + 1, 512);
  t_object *s = (t_object *)object_new_typed(gensym("nobox"), gensym("sketch"), 2, size);
  object_attr_setlong(s, gensym("fsaa"), 0);
  object_attr_setlong(s, gensym("defaultmode"), 1);
  return s;
}

void draw_frame(t_object *s) {
  // Clears first, so a frame does not build on the picture of the one before.
  object_method_typed(s, gensym("glclear"), 0, nullptr, nullptr);
  t_atom r;
  atom_setfloat(&r, 0.8);
  object_method_typed(s, gensym("sphere"), 1, &r, nullptr);
}

void BM_SketchSphereFrame(benchmark::State &state) {
  t_object *s = make_sketch();
  if (!s) return state.SkipWithError("no sketch object");
  double pictures = 0;
  for (auto _ : state) {
    draw_frame(s);
    void *picture = object_method(s, gensym("getoffscreen"));
    benchmark::DoNotOptimize(picture);
    pictures += picture != nullptr;
  }
  bench_check::done(state, "pictures", pictures);
  // The value 1 is multiplied by the iterations and divided by the measured time: 120 iterations
  // in 2 seconds give 60.
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  object_free(s);
}

void BM_SketchGetOffscreen(benchmark::State &state) {
  t_object *s = make_sketch();
  if (!s) return state.SkipWithError("no sketch object");
  double pictures = 0;
  for (auto _ : state) {
    draw_frame(s);
    void *picture = object_method(s, gensym("getoffscreen"));
    benchmark::DoNotOptimize(picture);
    pictures += picture != nullptr;
  }
  bench_check::done(state, "pictures", pictures);
  object_free(s);
}

void BM_SketchBareFinish(benchmark::State &state) {
  t_object *s = make_sketch();
  if (!s) return state.SkipWithError("no sketch object");
  double current = 0;
  for (auto _ : state) {
    draw_frame(s);
    // glFinish acts on the context that is current in the calling thread, so the object's own
    // context has to be set before it.
    current += object_method_typed(s, gensym("setcontext"), 0, nullptr, nullptr) == QOR_ERR_NONE;
    glFinish();
  }
  // Falls short of the iteration count if setting the context failed in some of them.
  bench_check::done(state, "contexts_set", current);
  object_free(s);
}

}  // namespace

BENCHMARK(BM_SketchSphereFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchGetOffscreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchBareFinish)->Unit(benchmark::kMillisecond);
