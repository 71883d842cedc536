// Object allocation and freeing (object_alloc + object_free) of a plain class,
// on one thread and on four at once, unregistered and registered under a
// name (the free then unregisters it), beside the live-object set's add and
// remove alone and a bare sysmem_newptr + sysmem_freeptr of the same size;
// and the pairs of an object's life and the bare block's timed in turns
// (BM_pair_*), whose "ratio" counters are the figures to quote. Each
// benchmark counts what it made ("objects", "registered", "blocks") and fails
// the program when that is none.
#include <benchmark/benchmark.h>

#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "bench_pair.h"

namespace {

struct plain {
  t_object ob;
  t_qor_int value;
};

t_class *plain_class() {
  static t_class *c = [] {
    obex_kernel_startup();
    t_class *k = class_new("object_alloc_bench", nullptr, nullptr, sizeof(plain), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Reports a count under its name; none fails.
void report(benchmark::State &state, const char *what, t_qor_int n) {
  state.counters[what] = (double)n;
  if (!n) bench_fail(state, "nothing was made");
}

// One object's life, and one under a name; each answers whether it was made
// (and registered).
bool alloc_free(t_class *c) {
  void *x = object_alloc(c);
  benchmark::DoNotOptimize(x);
  const bool made = x != nullptr;
  object_free(x);
  return made;
}

bool alloc_register_free(t_class *c, t_symbol *ns, t_symbol *name) {
  void *x = object_alloc(c);
  const bool registered = x && object_register(ns, name, x) == x;
  object_free(x);
  return registered;
}

bool newptr_freeptr() {
  void *x = sysmem_newptr(sizeof(plain));
  benchmark::DoNotOptimize(x);
  const bool made = x != nullptr;
  sysmem_freeptr(x);
  return made;
}

void BM_object_alloc_free(benchmark::State &state) {
  t_class *c = plain_class();
  t_qor_int made = 0;
  for (auto _ : state) made += alloc_free(c);
  report(state, "objects", made);
}
BENCHMARK(BM_object_alloc_free);
BENCHMARK(BM_object_alloc_free)->Threads(4)->UseRealTime();

void BM_object_alloc_register_free(benchmark::State &state) {
  t_class *c = plain_class();
  t_symbol *ns = gensym("nobox"), *name = gensym("object_alloc_bench_named");
  t_qor_int registered = 0;
  for (auto _ : state) registered += alloc_register_free(c, ns, name);
  report(state, "registered", registered);
}
BENCHMARK(BM_object_alloc_register_free);

void BM_live_set_add_remove(benchmark::State &state) {
  void *x = sysmem_newptr(sizeof(plain));
  t_qor_int live = 0;
  for (auto _ : state) {
    object_registry_add(x);
    live += object_islive(x);
    object_registry_remove(x);
  }
  sysmem_freeptr(x);
  report(state, "added", live);
}
BENCHMARK(BM_live_set_add_remove);
BENCHMARK(BM_live_set_add_remove)->Threads(4)->UseRealTime();

void BM_sysmem_newptr_freeptr(benchmark::State &state) {
  t_qor_int made = 0;
  for (auto _ : state) made += newptr_freeptr();
  report(state, "blocks", made);
}
BENCHMARK(BM_sysmem_newptr_freeptr);

// ---- Pairs: an object's life against a bare block of its size, in turns ----

void BM_pair_object_alloc_free(benchmark::State &state) {
  t_class *c = plain_class();
  t_qor_int blocks = 0, objects = 0;
  bench_pair::run(
      state, "sysmem", [&] { blocks += newptr_freeptr(); }, "object_alloc_free", [&] { objects += alloc_free(c); });
  report(state, "blocks", blocks);
  report(state, "objects", objects);
}
BENCHMARK(BM_pair_object_alloc_free);

void BM_pair_object_alloc_register_free(benchmark::State &state) {
  t_class *c = plain_class();
  t_symbol *ns = gensym("nobox"), *name = gensym("object_alloc_bench_named");
  t_qor_int blocks = 0, registered = 0;
  bench_pair::run(
      state, "sysmem", [&] { blocks += newptr_freeptr(); }, "object_alloc_register_free",
      [&] { registered += alloc_register_free(c, ns, name); });
  report(state, "blocks", blocks);
  report(state, "registered", registered);
}
BENCHMARK(BM_pair_object_alloc_register_free);

}  // namespace
