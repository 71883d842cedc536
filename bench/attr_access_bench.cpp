// Typed attribute access: object_attr_setlong and object_attr_getlong on a
// field attribute (attr_offset) and on an attribute with a value of its own
// (attribute), with and without a set filter, and the atom-level calls they
// wrap. Each benchmark also reports the allocations made per call: blocks
// taken from the system allocator (malloc is counted in this program) and
// bytes taken from the kernel's small-block heap.
#include <benchmark/benchmark.h>

#include <stddef.h>


#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include "alloc_meter.h"
#include "bench_check.h"

namespace {

struct thing {
  t_object ob;
  t_hashtab *obex;
  t_qor_int lval;
};

t_class *bench_class() {
  static t_class *c = [] {
    obex_kernel_startup();
    attr_init();
    t_class *k = class_new("attr_access_bench_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
    k->c_obexoffset = offsetof(thing, obex);
    class_addattr(k, attr_offset_new("offset", gensym("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
    class_addattr(k, attribute_new("own", gensym("long"), 0, nullptr, nullptr));
    t_object *clipped = attr_offset_new("clipped", gensym("long"), 0, nullptr, nullptr, offsetof(thing, lval));
    attr_addfilterset_clip(clipped, 0, 1000, 1, 1);
    class_addattr(k, clipped);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

const char *kNames[] = {"offset", "own", "clipped"};

void BM_attr_setlong(benchmark::State &state) {
  thing *x = (thing *)object_alloc(bench_class());
  t_symbol *s = gensym(kNames[state.range(0)]);
  t_qor_int v = 0;
  object_attr_setlong(x, s, 1);  // the first write may size the storage
  alloc_meter meter;
  double set = 0;
  for (auto _ : state) {
    t_qor_err err = object_attr_setlong(x, s, (v++) & 511);
    benchmark::DoNotOptimize(err);
    set += err == QOR_ERR_NONE;
  }
  meter.report(state, (double)state.iterations(), "op");
  bench_check::done(state, "set", set);
  state.SetLabel(s->s_name);
  object_free(x);
}

void BM_attr_getlong(benchmark::State &state) {
  thing *x = (thing *)object_alloc(bench_class());
  t_symbol *s = gensym(kNames[state.range(0)]);
  object_attr_setlong(x, s, 7);
  alloc_meter meter;
  double read = 0;
  for (auto _ : state) {
    t_qor_int v = object_attr_getlong(x, s);
    benchmark::DoNotOptimize(v);
    read += v == 7;
  }
  meter.report(state, (double)state.iterations(), "op");
  bench_check::done(state, "read", read);
  state.SetLabel(s->s_name);
  object_free(x);
}

// The atom-level calls that the typed wrappers make once.
void BM_attr_setvalueof(benchmark::State &state) {
  thing *x = (thing *)object_alloc(bench_class());
  t_symbol *s = gensym(kNames[state.range(0)]);
  t_atom a;
  atom_setlong(&a, 3);
  object_attr_setvalueof(x, s, 1, &a);
  alloc_meter meter;
  double set = 0;
  for (auto _ : state) {
    t_qor_err err = object_attr_setvalueof(x, s, 1, &a);
    benchmark::DoNotOptimize(err);
    set += err == QOR_ERR_NONE;
  }
  meter.report(state, (double)state.iterations(), "op");
  bench_check::done(state, "set", set);
  state.SetLabel(s->s_name);
  object_free(x);
}

void BM_attr_getvalueof_allocating(benchmark::State &state) {
  thing *x = (thing *)object_alloc(bench_class());
  t_symbol *s = gensym(kNames[state.range(0)]);
  object_attr_setlong(x, s, 7);
  alloc_meter meter;
  double read = 0;
  for (auto _ : state) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    benchmark::DoNotOptimize(object_attr_getvalueof(x, s, &ac, &av));
    read += ac == 1 && atom_getlong(av) == 7;
    sysmem_freeptr(av);
  }
  // One atom a call: shows what the meter sees.
  meter.report(state, (double)state.iterations(), "op");
  bench_check::done(state, "read", read);
  state.SetLabel(s->s_name);
  object_free(x);
}

BENCHMARK(BM_attr_setlong)->DenseRange(0, 2);
BENCHMARK(BM_attr_getlong)->DenseRange(0, 2);
BENCHMARK(BM_attr_setvalueof)->DenseRange(0, 2);
BENCHMARK(BM_attr_getvalueof_allocating)->DenseRange(0, 1);

}  // namespace
