// mgraphics message dispatch against the same drawing calls made directly
// (target: within 3x).
#include <benchmark/benchmark.h>

#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "graphics/mgraphics.h"

#include "bench_check.h"

namespace {

t_object *make_mgraphics() {
  // The comma expression starts the kernel, then registers the class, and gives true; being
  // static, it does so once, before the first object is made.
  static bool started = (obex_kernel_startup(), mgraphics_initclass(), true);
  (void)started;
  // The object's two arguments, 64 by 64.
  t_atom size[2];
  atom_setlong(size, 64);
  atom_setlong(size + 1, 64);
  return (t_object *)object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, size);
}

void BM_MgraphicsDispatch(benchmark::State &state) {
  t_object *m = make_mgraphics();
  // Symbols and atoms are prepared before the loop, so what is timed is finding the method,
  // unpacking the arguments and drawing.
  t_symbol *move = gensym("move_to"), *line = gensym("line_to"), *fresh = gensym("new_path");
  t_atom a[2], b[2];
  atom_setfloat(a, 1);
  atom_setfloat(a + 1, 2);
  atom_setfloat(b, 30);
  atom_setfloat(b + 1, 40);
  double answered = 0;
  for (auto _ : state) {
    answered += object_method_typed(m, move, 2, a, nullptr) == QOR_ERR_NONE;
    answered += object_method_typed(m, line, 2, b, nullptr) == QOR_ERR_NONE;
    // Starting a new path each time keeps the path from growing with the iterations.
    answered += object_method_typed(m, fresh, 0, nullptr, nullptr) == QOR_ERR_NONE;
  }
  object_free(m);
  bench_check::done(state, "sends_answered", answered);
}

void BM_MgraphicsDirect(benchmark::State &state) {
  t_object *m = make_mgraphics();
  // The context is reached through m, so m is freed only after the loop.
  t_jgraphics *g = ((t_mgraphics *)m)->jgraphics;
  if (!g) return state.SkipWithError("no graphics context");
  for (auto _ : state) {
    jgraphics_move_to(g, 1, 2);
    jgraphics_line_to(g, 30, 40);
    jgraphics_new_path(g);
    // The calls give back nothing to hold on to; the clobber makes the compiler treat their writes
    // to memory as needed.
    benchmark::ClobberMemory();
  }
  object_free(m);
  // Worked out, not counted: three calls an iteration.
  bench_check::done(state, "calls", 3.0 * (double)state.iterations());
}

// The same three messages to a method that does nothing: the cost of the
// kernel's typed send alone.
void BM_TypedSendFloor(benchmark::State &state) {
  t_object *m = make_mgraphics();
  t_messlist *entry = typedmess_lookup(m, gensym("init"), 0);
  (void)entry;
  // The message sent is "redraw", in spite of the variable's name. It goes three times an
  // iteration, to match the three sends of the dispatch case.
  t_symbol *init = gensym("redraw");
  double answered = 0;
  for (auto _ : state) {
    answered += object_method_typed(m, init, 0, nullptr, nullptr) == QOR_ERR_NONE;
    answered += object_method_typed(m, init, 0, nullptr, nullptr) == QOR_ERR_NONE;
    answered += object_method_typed(m, init, 0, nullptr, nullptr) == QOR_ERR_NONE;
  }
  object_free(m);
  bench_check::done(state, "sends_answered", answered);
}

}  // namespace

// Registration order is running order, so the floor is reported ahead of the two cases it helps to
// read.
BENCHMARK(BM_TypedSendFloor);
BENCHMARK(BM_MgraphicsDispatch);
BENCHMARK(BM_MgraphicsDirect);
