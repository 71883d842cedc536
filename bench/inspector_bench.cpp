// Building an inspector box over an object of 300 attributes and one search
// keystroke over its rows, against refilling a plain juce::TableListBox with
// 300 rows of the same texts. The inspector here is its model: the data view
// component that shows it is not part of this figure.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher.h"
#include "toolwindows/jinspector.h"

#include "bench_check.h"

namespace {

// Three benchmarks time building an inspector, changing its search text, and refilling a plain
// table. The first two share a class with 300 generated attributes and a fixture that owns a
// patcher and one object of that class; the inspector is made from a dictionary that names the
// object. The row counts of the data view are summed and handed to bench_check, so the work shows
// in the results. The table benchmark needs none of these objects, only the toolkit and a model
// holding the texts.
const int kAttributes = 300;

struct Wide {
  t_object ob;
  t_qor_int v[kAttributes];
};

t_class *wide_class() {
  // The class is made and registered once, on the first call; later calls return the same pointer.
  static t_class *c = [] {
    obex_kernel_startup();
    jpatcher_api_init();
    t_class *k = class_new("inspbench_wide", nullptr, nullptr, sizeof(Wide), nullptr, 0);
    for (int i = 0; i < kAttributes; i++) {
      char name[32], category[32];
      snprintf(name, sizeof name, "attr%03d", i);
      // The remainder spreads the attributes evenly: 300 over 12 groups gives 25 in each, with
      // attr000, attr012 and attr024 all in Group0.
      snprintf(category, sizeof category, "Group%d", i % 12);
      // Each attribute maps to its own array element, so attr002 lies two t_qor_int past the start
      // of v.
      class_addattr(k, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr,
                                       (t_qor_int)(offsetof(Wide, v) + i * sizeof(t_qor_int))));
      class_attr_addattr_parse(k, name, "category", gensym("symbol"), 0, category);
    }
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

struct Fixture {
  t_object *patcher = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *wide = (t_object *)object_alloc(wide_class());
  ~Fixture() {
    object_free(patcher);
    object_free(wide);
  }
  t_jinspector *build() {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("qorclass"), gensym("inspector"));
    t_atom a;
    atom_setobj(&a, wide);
    dictionary_appendatoms(d, gensym("inspectees"), 1, &a);
    auto *x = (t_jinspector *)newobject_fromdictionary(patcher, d);
    jinspector_selectview(x, 3);
    return x;
  }
};

void BM_InspectorBuild300(benchmark::State &state) {
  // This must come before the fixture: its patcher member is initialised ahead of the wide member,
  // and needs the kernel and patcher start-up done in here.
  wide_class();
  Fixture f;
  double rows = 0;
  for (auto _ : state) {
    t_jinspector *x = f.build();
    benchmark::DoNotOptimize(x);
    // Counting the rows and freeing the inspector are kept out of the build time.
    state.PauseTiming();
    rows += x ? (double)jdataview_getnumrows(x->dv) : 0;
    object_free(x);
    state.ResumeTiming();
  }
  bench_check::done(state, "rows", rows);
}
BENCHMARK(BM_InspectorBuild300)->Unit(benchmark::kMicrosecond);

void BM_InspectorSearchKeystroke(benchmark::State &state) {
  wide_class();
  Fixture f;
  t_jinspector *x = f.build();
  const char *texts[] = {"a", "at", "att", "attr1", "attr"};
  int i = 0;
  double rows = 0;
  for (auto _ : state) {
    // The text differs from the previous one in every iteration, running through the five entries
    // and back to "a". It must be set before the view is selected again.
    x->searchtext = gensym(texts[i++ % 5]);
    jinspector_selectview(x, 3);
    rows += (double)jdataview_getnumrows(x->dv);
  }
  // Freed by hand while the patcher and the inspected object still exist; the fixture frees those
  // at the end of the scope.
  object_free(x);
  bench_check::done(state, "rows_shown", rows);
}
BENCHMARK(BM_InspectorSearchKeystroke)->Unit(benchmark::kMicrosecond);

class Texts : public juce::TableListBoxModel {
 public:
  std::vector<juce::String> rows;
  int getNumRows() override { return (int)rows.size(); }
  void paintRowBackground(juce::Graphics &, int, int, int, bool) override {}
  void paintCell(juce::Graphics &, int, int, int, int, bool) override {}
};

void BM_TableListBoxRefill300(benchmark::State &state) {
  // Declared first so that it is destroyed last, after the table that relies on the toolkit.
  juce::ScopedJuceInitialiser_GUI gui;
  Texts model;
  juce::TableListBox table("bench", &model);
  table.getHeader().addColumn("Setting", 1, 160);
  table.getHeader().addColumn("Value", 2, 180);
  table.setSize(400, 600);
  for (auto _ : state) {
    model.rows.clear();
    for (int i = 0; i < kAttributes; i++) model.rows.push_back(juce::String::formatted("attr%03d", i));
    table.updateContent();
  }
  bench_check::each(state, "rows", (double)table.getNumRows());
}
BENCHMARK(BM_TableListBoxRefill300)->Unit(benchmark::kMicrosecond);

}  // namespace
