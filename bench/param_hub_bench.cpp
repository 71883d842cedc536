// The parameter hub: filing 1,000 records that ask for one name, and
// "getparamvalue" by index against a field read through a std::vector index.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/builtin_table.h"
#include "core/objects/hashtab.h"
#include "core/runtime/jsonreader.h"
#include "parameter/param_hub.h"
#include "parameter/parameter.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

#include "bench_check.h"

namespace {

// Measures how long a patcher's records take to file themselves in the parameter hub and how fast
// a filed value is read back by index. start() brings the kernel up once, and patcher_of() builds
// a patcher from JSON text without loadbanging it, so the filing benchmark can time the loadbang
// alone. The read benchmarks share one 64-record patcher kept by gathered(), whose hub is gathered
// and swapped before they read. They fetch values by message, by direct call and through a plain
// vector of record pointers.
void start() {
  static bool done = [] {
    startup_fillhooks();
    obex_kernel_startup();
    jpatcher_api_init();
    jpatchline_initclass();
    builtin_table_bind();
    return true;
  }();
  (void)done;
}

t_object *patcher_of(int boxes) {
  std::string text = "{\"patcher\":{\"fileversion\":1,\"boxes\":[";
  for (int i = 0; i < boxes; i++) {
    // Ids count from obj-1 and differ from box to box, while the long name is "dial" throughout,
    // which makes the records compete for one name.
    text += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(i + 1) +
            "\",\"text\":\"param_tester\",\"patching_rect\":[10,10,50,20],"
            "\"saved_object_attributes\":{\"parameter_enable\":1},"
            "\"saved_attribute_attributes\":{\"valueof\":{\"parameter_longname\":\"dial\","
            "\"parameter_mmax\":1.0}}}}";
  }
  text += "],\"lines\":[]}}";
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  t_atom d;
  atom_setobj(&d, atom_getobj(&result));
  auto *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &d);
  object_free(atom_getobj(&result));
  return p;
}

// Loading sends "loadbang_parameter": every record files itself.
void BM_FileThousandRecordsAskingOneName(benchmark::State &state) {
  start();
  double filed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Parsing and box creation stay outside the clock. A new patcher for each pass means that the
    // records have not been filed yet when the loadbang is timed.
    t_object *p = patcher_of(1000);
    state.ResumeTiming();
    object_method(p, gensym("loadbang"));
    state.PauseTiming();
    if (t_hashtab *table = param_hub_table(p)) filed += (double)hashtab_getsize(table);
    object_free(p);
    state.ResumeTiming();
  }
  bench_check::done(state, "filed", filed);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FileThousandRecordsAskingOneName)->Unit(benchmark::kMillisecond);

struct Gathered {
  t_object *p;
  t_object *hub;
  Gathered() {
    start();
    p = patcher_of(64);
    object_method(p, gensym("loadbang"));
    hub = parameter_get_hub_for_patcher(p, 0);
    // The loadbang above has to come first, as it is what files the records; the swap then follows
    // the gather, and BM_VectorFieldRead takes its record list from hub->current after both.
    object_method(hub, gensym("gather"), (void *)0);
    object_method(hub, gensym("swap"));
  }
};

Gathered &gathered() {
  static Gathered g;
  return g;
}

void BM_GetparamvalueMessage(benchmark::State &state) {
  t_object *hub = gathered().hub;
  if (!hub) return state.SkipWithError("no hub");
  t_symbol *getparamvalue = gensym("getparamvalue");
  float v = 0;
  intptr_t i = 0;
  double answered = 0;
  for (auto _ : state) {
    // The index travels as a pointer-sized argument and the answer comes back pointer-sized, so it
    // is narrowed to the error type before the comparison.
    answered += (t_qor_err)(intptr_t)object_method(hub, getparamvalue, (void *)i, &v) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(v);
    // The mask wraps the index because 64 is a power of two: 63 + 1 = 64, and 64 & 63 = 0. It has
    // to match the 64 boxes made in Gathered.
    i = (i + 1) & 63;
  }
  bench_check::done(state, "answered", answered);
}
BENCHMARK(BM_GetparamvalueMessage);

void BM_GetparamvalueByIndex(benchmark::State &state) {
  auto *hub = (t_param_hub *)gathered().hub;
  if (!hub) return state.SkipWithError("no hub");
  float v = 0;
  t_qor_int i = 0;
  double answered = 0;
  for (auto _ : state) {
    answered += param_hub_getparamvalue(hub, i, &v) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(v);
    i = (i + 1) & 63;
  }
  bench_check::done(state, "answered", answered);
}
BENCHMARK(BM_GetparamvalueByIndex);

void BM_VectorFieldRead(benchmark::State &state) {
  t_param_hub *hub = (t_param_hub *)gathered().hub;
  // The copy below takes 64 pointers, so a missing or shorter list has to end the run here.
  if (!hub || !hub->current || hub->current->automated_count < 64) return state.SkipWithError("fewer than 64 records");
  // The vector copies the pointers, not the records, so the loop still follows one pointer to the
  // live record; at() adds a bounds check to each read.
  std::vector<t_param_object *> records(hub->current->automated, hub->current->automated + 64);
  float v = 0;
  size_t i = 0;
  for (auto _ : state) {
    v = (float)records.at(i)->automation_value;
    benchmark::DoNotOptimize(v);
    i = (i + 1) & 63;
  }
  bench_check::each(state, "records", (double)records.size());
}
BENCHMARK(BM_VectorFieldRead);

}  // namespace
