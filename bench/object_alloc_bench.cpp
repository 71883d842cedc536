// Object allocation and freeing (object_alloc + object_free) of a plain class,
// on one thread and on four at once, unregistered and registered under a
// name (the free then unregisters it), beside the live-object set's add and
// remove alone and a bare sysmem_newptr + sysmem_freeptr of the same size.
#include <benchmark/benchmark.h>

#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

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

void BM_object_alloc_free(benchmark::State &state) {
  t_class *c = plain_class();
  for (auto _ : state) {
    void *x = object_alloc(c);
    benchmark::DoNotOptimize(x);
    object_free(x);
  }
}
BENCHMARK(BM_object_alloc_free);
BENCHMARK(BM_object_alloc_free)->Threads(4)->UseRealTime();

void BM_object_alloc_register_free(benchmark::State &state) {
  t_class *c = plain_class();
  t_symbol *ns = gensym("nobox"), *name = gensym("object_alloc_bench_named");
  for (auto _ : state) {
    void *x = object_alloc(c);
    benchmark::DoNotOptimize(object_register(ns, name, x));
    object_free(x);
  }
}
BENCHMARK(BM_object_alloc_register_free);

void BM_live_set_add_remove(benchmark::State &state) {
  void *x = sysmem_newptr(sizeof(plain));
  for (auto _ : state) {
    object_registry_add(x);
    object_registry_remove(x);
  }
  sysmem_freeptr(x);
}
BENCHMARK(BM_live_set_add_remove);
BENCHMARK(BM_live_set_add_remove)->Threads(4)->UseRealTime();

void BM_sysmem_newptr_freeptr(benchmark::State &state) {
  for (auto _ : state) {
    void *x = sysmem_newptr(sizeof(plain));
    benchmark::DoNotOptimize(x);
    sysmem_freeptr(x);
  }
}
BENCHMARK(BM_sysmem_newptr_freeptr);

}  // namespace
