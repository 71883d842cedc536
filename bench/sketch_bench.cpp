// The sketch object: a 40 x 40 sphere drawn into a 512 x 512 picture without
// antialiasing (target: 60 frames a second), and "getoffscreen" against a bare
// glFinish on the same context.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

t_object *make_sketch() {
  static bool started = (obex_kernel_startup(), true);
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
  object_method_typed(s, gensym("glclear"), 0, nullptr, nullptr);
  t_atom r;
  atom_setfloat(&r, 0.8);
  object_method_typed(s, gensym("sphere"), 1, &r, nullptr);
}

void BM_SketchSphereFrame(benchmark::State &state) {
  t_object *s = make_sketch();
  for (auto _ : state) {
    draw_frame(s);
    benchmark::DoNotOptimize(object_method(s, gensym("getoffscreen")));
  }
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  object_free(s);
}

void BM_SketchGetOffscreen(benchmark::State &state) {
  t_object *s = make_sketch();
  for (auto _ : state) {
    draw_frame(s);
    benchmark::DoNotOptimize(object_method(s, gensym("getoffscreen")));
  }
  object_free(s);
}

void BM_SketchBareFinish(benchmark::State &state) {
  t_object *s = make_sketch();
  for (auto _ : state) {
    draw_frame(s);
    object_method_typed(s, gensym("setcontext"), 0, nullptr, nullptr);
    glFinish();
  }
  object_free(s);
}

}  // namespace

BENCHMARK(BM_SketchSphereFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchGetOffscreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchBareFinish)->Unit(benchmark::kMillisecond);
