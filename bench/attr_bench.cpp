// Attribute get and set paths: one long through an offset attribute and an
// own-value attribute (the getter and setter that "getmethod" answers, called
// as the access layer calls them), and one write through a set filter and
// through a clip filter pair that scales on the way in and out.
#include <benchmark/benchmark.h>

#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

struct thing {
  t_object ob;
  t_qor_int value;
  double level;
};

t_class *thing_class() {
  static t_class *const c = [] {
    obex_kernel_startup();
    attr_init();
    t_class *k = class_new("attrbench_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

enum kind { kOffset = 0, kOwn = 1 };

t_object *make_attr(int which) {
  thing_class();
  return which == kOffset ? attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(thing, value))
                          : attribute_new("value", gensym("long"), 0, nullptr, nullptr);
}

void BM_attr_set_long(benchmark::State &state) {
  t_object *x = (t_object *)object_alloc(thing_class());
  t_object *a = make_attr((int)state.range(0));
  attr_set_method set = (attr_set_method)attr_getmethod(a, gensym("set"));
  t_atom v;
  t_qor_int n = 0;
  double set_ok = 0;
  for (auto _ : state) {
    atom_setlong(&v, (n++) & 511);
    t_qor_err err = set(x, a, 1, &v);
    benchmark::DoNotOptimize(err);
    set_ok += err == QOR_ERR_NONE;
  }
  bench_check::done(state, "set", set_ok);
  state.SetLabel(state.range(0) == kOffset ? "attr_offset" : "attribute");
  object_free(a);
  object_free(x);
}

void BM_attr_get_long(benchmark::State &state) {
  t_object *x = (t_object *)object_alloc(thing_class());
  t_object *a = make_attr((int)state.range(0));
  attr_get_method get = (attr_get_method)attr_getmethod(a, gensym("get"));
  t_atom v, *av = &v;
  t_qor_int sum = 0;
  double read = 0;
  for (auto _ : state) {
    t_qor_int ac = 1;
    read += get(x, a, &ac, &av) == QOR_ERR_NONE && ac == 1;
    sum += v.a_w.w_long;
  }
  benchmark::DoNotOptimize(sum);
  bench_check::done(state, "read", read);
  state.SetLabel(state.range(0) == kOffset ? "attr_offset" : "attribute");
  object_free(a);
  object_free(x);
}

// The "set" message path: filter chain check, then the setter.
void BM_attr_set_message(benchmark::State &state) {
  t_object *x = (t_object *)object_alloc(thing_class());
  t_object *a = make_attr((int)state.range(0));
  t_atom v;
  t_qor_int n = 0;
  double set_ok = 0;
  for (auto _ : state) {
    atom_setlong(&v, (n++) & 511);
    t_qor_err err = attr_set(a, x, 1, &v);
    benchmark::DoNotOptimize(err);
    set_ok += err == QOR_ERR_NONE;
  }
  bench_check::done(state, "set", set_ok);
  state.SetLabel(state.range(0) == kOffset ? "attr_offset" : "attribute");
  object_free(a);
  object_free(x);
}

// One write through a clip set filter (copy of the atoms, "filter" sent by
// message, then the setter).
void BM_attr_set_clip_filter(benchmark::State &state) {
  t_object *x = (t_object *)object_alloc(thing_class());
  t_object *a = make_attr(kOffset);
  attr_addfilterset_clip(a, 0, 100, 1, 1);
  attr_set_method set = (attr_set_method)attr_getmethod(a, gensym("set"));
  t_atom v;
  t_qor_int n = 0;
  double set_ok = 0;
  for (auto _ : state) {
    atom_setlong(&v, (n++) & 511);
    t_qor_err err = set(x, a, 1, &v);
    benchmark::DoNotOptimize(err);
    set_ok += err == QOR_ERR_NONE;
  }
  bench_check::done(state, "set", set_ok);
  object_free(a);
  object_free(x);
}

// A write and a read of a float64 field through the pair of clip filters that
// attr_addfilter_clip_scale installs.
void BM_attr_scaled_roundtrip(benchmark::State &state) {
  t_object *x = (t_object *)object_alloc(thing_class());
  t_object *a = attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(thing, level));
  attr_addfilter_clip_scale(a, 2, 0, 1000, 1, 1);
  attr_set_method set = (attr_set_method)attr_getmethod(a, gensym("set"));
  attr_get_method get = (attr_get_method)attr_getmethod(a, gensym("get"));
  t_atom v, out, *av = &out;
  float sum = 0;
  t_qor_int n = 0;
  double read = 0;
  for (auto _ : state) {
    atom_setfloat(&v, (double)((n++) & 255));
    set(x, a, 1, &v);
    t_qor_int ac = 1;
    read += get(x, a, &ac, &av) == QOR_ERR_NONE && ac == 1;
    sum += out.a_w.w_float;
  }
  benchmark::DoNotOptimize(sum);
  bench_check::done(state, "read", read);
  object_free(a);
  object_free(x);
}

}  // namespace

BENCHMARK(BM_attr_set_long)->Arg(kOffset)->Arg(kOwn);
BENCHMARK(BM_attr_get_long)->Arg(kOffset)->Arg(kOwn);
BENCHMARK(BM_attr_set_message)->Arg(kOffset)->Arg(kOwn);
BENCHMARK(BM_attr_set_clip_filter);
BENCHMARK(BM_attr_scaled_roundtrip);
