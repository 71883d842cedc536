// The parameters window: one cell text of a record (a name, a range, a menu
// label) against snprintf of the same text, and opening the window on a
// patcher of 500 parameters, with its rows (xvfb-run; skipped without a display).
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "bench_display.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "internals/builtin_table.h"
#include "parameter/param_hub.h"
#include "parameter/param_hub_window.h"
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

#include "bench_check.h"

namespace {

// Times the parameters window: the text of single cells, and opening the whole window on 500
// records. ready() starts the display, the kernel and JUCE once and gates the benchmarks that need
// them. testers() turns generated JSON into a loadbanged patcher; Table takes one record from it
// and adds a window-data box for the cell runs, while the window run asks the patcher for its hub.
// The snprintf run needs none of this and gives the cost of the bare formatting.
bool ready() {
  static bool ok = [] {
    // The display is tested first. On failure nothing after it is started, and the static keeps
    // that answer, so later benchmarks are skipped without a second try.
    if (!bench_display::prepare()) return false;
    startup_fillhooks();
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jpatchline_initclass();
    builtin_table_bind();
    return true;
  }();
  return ok;
}

// A patcher of n param_tester boxes, each with a record, as the loader makes it.
t_jpatcher *testers(int n) {
  std::string s = "{\"patcher\":{\"fileversion\":1,\"boxes\":[";
  for (int i = 0; i < n; i++) {
    s += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(i) +
         "\",\"patching_rect\":[10," + std::to_string(10 + i) +
         ",50,20],\"text\":\"param_tester\",\"saved_object_attributes\":{\"parameter_enable\":1},"
         "\"saved_attribute_attributes\":{\"valueof\":{\"parameter_longname\":\"dial\",\"parameter_mmax\":127.0}}}}";
  }
  s += "],\"lines\":[]}}";
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  const t_qor_err err = jsonreader_parse_len(r, s.c_str(), (t_qor_int)s.size(), &result);
  object_free(r);
  // A parse error ends here, before a patcher is made, so callers have to test for null.
  if (err) return nullptr;
  auto *d = (t_dictionary *)atom_getobj(&result);
  atom_setobj(&result, d);
  auto *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &result);
  // The dictionary has to outlive the constructor that reads it; it is freed here even when no
  // patcher came back.
  object_free(d);
  if (p) object_method(p, gensym("loadbang"));
  return p;
}

// Holds the box that is sent "getcelltext" and the record it is asked about. Members stay null
// when a step fails, so BM_CellText tests the box and the record before its loop.
struct Table {
  t_jpatcher *p = nullptr;
  t_object *box = nullptr;
  t_param_object *record = nullptr;
  Table() {
    p = testers(1);
    if (!p) return;
    box = newobject_sprintf((t_object *)p, "@qorclass param_hub_windata @patching_rect 0. 0. 400. 300.");
    // The walk passes over boxes whose object yields no record and stops at the first one that
    // does.
    for (t_object *b = jpatcher_get_firstobject((t_object *)p); b && !record; b = jbox_get_nextobject(b))
      record = object_parameter_getrecord(jbox_get_object(b));
  }
  ~Table() {
    // The box and the record are borrowed from the patcher, so the patcher alone is freed.
    if (p) object_free(p);
  }
};

void BM_CellText(benchmark::State &state, const char *column) {
  if (!ready()) return state.SkipWithError("no display");
  Table t;
  if (!t.box || !t.record) return state.SkipWithError("no record");
  // Both symbols are looked up before the loop, which keeps gensym out of the timing.
  t_symbol *col = gensym(column), *msg = gensym("getcelltext");
  char text[256];
  double texts = 0;
  for (auto _ : state) {
    text[0] = 0;
    // The buffer size is widened to a pointer-sized value, because the message's arguments are
    // passed untyped.
    object_method(t.box, msg, col, t.record, text, (void *)(intptr_t)sizeof text);
    benchmark::DoNotOptimize(text[0]);
    texts += text[0] != 0;
  }
  bench_check::done(state, "texts", texts);
}
BENCHMARK_CAPTURE(BM_CellText, name, "parameter_longname");
BENCHMARK_CAPTURE(BM_CellText, range, "parameter_range");
BENCHMARK_CAPTURE(BM_CellText, type, "parameter_type");

void BM_SnprintfOfTheSameText(benchmark::State &state) {
  char text[256];
  double range[2] = {0, 127};
  double texts = 0;
  for (auto _ : state) {
    // The compiler must assume that the range may have changed here, so it cannot format the
    // constants ahead of time; the text is "0.0 127.0".
    benchmark::DoNotOptimize(range);
    texts += snprintf(text, sizeof text, "%.1f %.1f", range[0], range[1]) > 0;
    benchmark::DoNotOptimize(text[0]);
  }
  bench_check::done(state, "texts", texts);
}
BENCHMARK(BM_SnprintfOfTheSameText);

void BM_OpenWindowOn500Parameters(benchmark::State &state) {
  if (!ready()) return state.SkipWithError("no display");
  t_jpatcher *p = testers(500);
  auto *hub = p ? (t_param_hub *)parameter_get_hub_for_patcher((t_object *)p, 0) : nullptr;
  if (!hub) return state.SkipWithError("no hub");
  double windows = 0;
  for (auto _ : state) {
    param_hub_show_window(hub);
    state.PauseTiming();
    windows += hub->window != nullptr;
    // The window is taken down by freeing its patcher while the clock is stopped, so the timing
    // covers opening alone.
    if (hub->window) object_free(((t_param_hub_window *)hub->window)->patcher);
    state.ResumeTiming();
  }
  bench_check::done(state, "windows", windows);
  object_free(p);
}
BENCHMARK(BM_OpenWindowOn500Parameters)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
