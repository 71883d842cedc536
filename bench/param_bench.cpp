// Parameter values: setvalueof into a Float parameter in bypass mode against
// the owner's own setvalueof, and value text by unit style against the same
// snprintf made directly.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "alloc_meter.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "parameter/param_valueof.h"
#include "parameter/param_value.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "internals/builtin_table.h"

#include "bench_check.h"

namespace {

// Times parameter value sets and value-to-text conversion. The constructor starts the kernel,
// parses a one-box JSON patcher, loadbangs it and keeps the object inside the box, which setup()
// hands to the set benchmarks for the rest of the process. Those feed the same ramp of floats to
// the record's two setvalueof entries and to the object's own setvalueof, so the difference
// between them is the cost of the parameter layer. The text benchmarks use a bare record, or no
// record, and format the constant 12.5. The loops count successes and pass the total to
// bench_check.
struct Setup {
  t_object *patcher = nullptr;
  t_object *owner = nullptr;
  Setup() {
    obex_kernel_startup();
    jpatcher_api_init();
    jpatchline_initclass();
    parameter_init();
    builtin_table_bind();
    const char *text =
        "{\"patcher\":{\"fileversion\":1,\"boxes\":[{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-1\","
        "\"text\":\"param_tester\",\"patching_rect\":[10,10,50,20],"
        "\"saved_object_attributes\":{\"parameter_enable\":1},"
        "\"saved_attribute_attributes\":{\"valueof\":{\"parameter_mmax\":1.0}}}}],\"lines\":[]}}";
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    // The atom starts as a null object, so it has a defined value whatever the parser does with
    // it.
    atom_setobj(&result, nullptr);
    jsonreader_parse_len(r, text, (t_qor_int)strlen(text), &result);
    object_free(r);
    t_atom d;
    atom_setobj(&d, atom_getobj(&result));
    patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &d);
    // The parsed dictionary is still this code's to free, and that has to wait until the patcher
    // has been built from it.
    object_free(atom_getobj(&result));
    object_method(patcher, gensym("loadbang"));
    owner = jbox_get_object(jpatcher_getnthobject((t_jpatcher *)patcher, 0));
  }
};

Setup &setup() {
  // The static is built on the first call, so the startup calls run once, and later benchmarks
  // share one patcher along with the value that earlier ones left in its object.
  static Setup s;
  return s;
}

// A stream of values through one of the record's setvalueof entries.
template <t_qor_err (*set)(t_object *, t_qor_int, t_atom *, t_qor_int)>
void set_stream(benchmark::State &state) {
  t_object *owner = setup().owner;
  if (!owner) return state.SkipWithError("the patcher has no param_tester");
  t_atom a;
  double v = 0;
  double set_ok = 0;
  alloc_meter meter;
  for (auto _ : state) {
    // The ramp climbs by 0.001 and returns to 0 after the first value above 0.9, so it stays under
    // the record's maximum of 1.0 and differs from one set to the next.
    v = v > 0.9 ? 0 : v + 0.001;
    atom_setfloat(&a, v);
    set_ok += set(owner, 1, &a, 0) == QOR_ERR_NONE;
  }
  meter.report(state, (double)state.iterations(), "value");
  bench_check::done(state, "set", set_ok);
  state.SetItemsProcessed(state.iterations());
}

void BM_SetvalueofBypass(benchmark::State &state) { set_stream<object_parameter_value_setvalueof_nonotify>(state); }
BENCHMARK(BM_SetvalueofBypass);

// The same set outside bypass: a stream this fast is mostly held for the
// record's update-limit clock, which outputs the latest value.
void BM_SetvalueofNotifying(benchmark::State &state) { set_stream<object_parameter_value_setvalueof>(state); }
BENCHMARK(BM_SetvalueofNotifying);

void BM_OwnerSetvalueofDirect(benchmark::State &state) {
  t_object *owner = setup().owner;
  if (!owner) return state.SkipWithError("the patcher has no param_tester");
  t_atom a;
  double v = 0;
  double set_ok = 0;
  for (auto _ : state) {
    v = v > 0.9 ? 0 : v + 0.001;
    atom_setfloat(&a, v);
    set_ok += object_setvalueof_ext(owner, 1, &a, nullptr) == QOR_ERR_NONE;
  }
  bench_check::done(state, "set", set_ok);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OwnerSetvalueofDirect);

// Each unit style's text next to its format made directly.
const char *const k_formats[] = {"%ld",     "%.2f",    "%.1f ms", "%.0f Hz", "%.1f dB",
                                 "%.1f %%", "%ldR",    "+%ld st", "%s",      "%.2f",
                                 "%.2f"};

void BM_ValueText(benchmark::State &state) {
  // Called for its startup work alone; the returned patcher is not used here.
  setup();
  t_param_object *x = (t_param_object *)object_new(gensym("nobox"), gensym("param_object"), nullptr);
  if (!x) return state.SkipWithError("no param_object");
  x->type = PARAM_TYPE_FLOAT;
  x->mmin = -100;
  x->mmax = 1000;
  x->unitstyle = (int32_t)state.range(0);
  // A run whose argument is the custom style does the native style's work instead.
  if (x->unitstyle == PARAM_UNIT_CUSTOM) x->unitstyle = PARAM_UNIT_NATIVE;
  char buf[PARAM_TEXT_CHARS];
  double v = 12.5;
  double texts = 0;
  for (auto _ : state) {
    // Clearing the first byte ties the count below to this pass: text left from the pass before
    // cannot be counted again.
    buf[0] = 0;
    param_object_parameter_valuetostring(x, v, buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
    texts += buf[0] != 0;
  }
  object_free(x);
  bench_check::done(state, "texts", texts);
}
BENCHMARK(BM_ValueText)->DenseRange(0, 8);

void BM_SnprintfDirect(benchmark::State &state) {
  // The argument indexes k_formats, and DenseRange(0, 8) reaches the first nine of its entries.
  const char *f = k_formats[state.range(0)];
  char buf[PARAM_TEXT_CHARS];
  double v = 12.5;
  double texts = 0;
  for (auto _ : state) {
    int n;
    if (f[1] == 'l' || f[3] == 'l') n = snprintf(buf, sizeof buf, f, (long)v);
    else if (f[1] == 's') n = snprintf(buf, sizeof buf, "%s%d", "C", 0);
    else n = snprintf(buf, sizeof buf, f, v);
    benchmark::DoNotOptimize(buf);
    texts += n > 0;
  }
  bench_check::done(state, "texts", texts);
}
BENCHMARK(BM_SnprintfDirect)->DenseRange(0, 8);

}  // namespace
