// A refilter of 5,000 catalogue entries in 50 categories with the view's
// update, in the category list and in the icon view, beside the catalogue's
// filter pass alone and filtering and grouping the same entries into
// std::vectors (from plain strings, and from the catalogue's dictionaries).
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "docs/iconpalette.h"
#include "docs/obc_view.h"
#include "listview_catalogue.h"
#include "bench_check.h"

namespace {

// Measures what a refilter of a catalogue costs in two views, and what parts of the same work cost
// without them. patcher() loads the catalogue once and, while it makes the entry texts, keeps the
// same records in entries() for the plain vector version. refilter_view drives a whole box and its
// component, BM_CataloguePass runs the filter alone, and the two vector benchmarks filter or
// group, then sort, with standard containers. All of them call patcher() before their loop, since
// the catalogue and entries() are empty until then.
constexpr int kEntries = 5000, kCategories = 50;

struct Entry {
  std::string name, digest;
  int category;
};

// Filled while patcher() loads the catalogue and not changed afterwards, so pointers to its
// elements stay valid during the benchmarks.
std::vector<Entry> &entries() {
  static std::vector<Entry> v;
  return v;
}

t_object *patcher() {
  static t_object *p = [] {
    listview_bench::load(kEntries, [](int i) {
      // 7919 and 5,000 have no common factor, so the names object0 to object4999 each come up once
      // but out of order: i = 1 gives object2919 and i = 2 gives object838. The sorts thus have
      // real work to do. i % 50 puts 100 entries in each category.
      Entry e{"object" + std::to_string((i * 7919) % kEntries), "Does thing " + std::to_string(i), i % kCategories};
      entries().push_back(e);
      return "\"" + e.name + "\" : { \"digest\" : \"" + e.digest + "\", \"category\" : [ \"Category" +
             std::to_string(e.category) + "\" ] }";
    });
    return (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  }();
  return p;
}

void refilter_view(benchmark::State &state, const char *classname) {
  // Has to outlive the component and the image of the box, so it is declared before them.
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_object *box = listview_bench::make_box(patcher(), classname, "@patching_rect 0 0 300 600");
  std::unique_ptr<juce::Component> view(listview_bench::component_of(box));
  view->setSize(300, 600);
  // The test accepts every name, so the view has to deal with the full catalogue each time.
  for (auto _ : state) listview_bench::refilter(box, [](const char *) { return true; });
  bench_check::each(state, "shown", (double)(intptr_t)object_method(box, gensym("count")));
  // The component is destroyed before its box, which the unique_ptr alone would do too late.
  view.reset();
  object_free(box);
}

void BM_CategoryListRefilter(benchmark::State &state) { refilter_view(state, "obc"); }
BENCHMARK(BM_CategoryListRefilter)->Unit(benchmark::kMillisecond);

void BM_IconViewRefilter(benchmark::State &state) { refilter_view(state, "iconpalette"); }
BENCHMARK(BM_IconViewRefilter)->Unit(benchmark::kMillisecond);

// Has the parameters of a catalogue filter but looks at none of them, which is why a null context
// will do.
t_qor_int keep_all(void *, t_symbol *, t_symbol *, t_qor_int, t_symbol *) { return 1; }

// Fits object_free to the callback form that hashtab_objfunall takes.
t_qor_int free_record(void *value, void *) {
  object_free(value);
  return 0;
}

// The catalogue's own filter pass alone, which every refilter starts with.
void BM_CataloguePass(benchmark::State &state) {
  patcher();
  double categories = 0;
  for (auto _ : state) {
    t_hashtab *pass = objdata_performfilter(keep_all, nullptr, 0, 0, nullptr);
    categories += (double)hashtab_getsize(pass);
    // The records in the table are freed first and then the table itself. Both are inside the
    // timing, as each pass makes a new table.
    hashtab_objfunall(pass, free_record, nullptr);
    object_free(pass);
  }
  bench_check::done(state, "categories", categories);
}
BENCHMARK(BM_CataloguePass)->Unit(benchmark::kMillisecond);

void BM_VectorFilterAndGroup(benchmark::State &state) {
  patcher();
  double grouped = 0;
  for (auto _ : state) {
    // Groups hold pointers to the records and no copies, so the sorting moves pointers and not
    // strings.
    std::vector<std::vector<const Entry *>> groups(kCategories);
    // The category number, 0 to 49, is used directly as the index of the group.
    for (const Entry &e : entries()) groups[(size_t)e.category].push_back(&e);
    for (auto &g : groups)
      std::stable_sort(g.begin(), g.end(),
                       [](const Entry *a, const Entry *b) { return strcasecmp(a->name.c_str(), b->name.c_str()) < 0; });
    benchmark::DoNotOptimize(groups.data());
    for (auto &g : groups) grouped += (double)g.size();
  }
  bench_check::done(state, "entries", grouped);
}
BENCHMARK(BM_VectorFilterAndGroup)->Unit(benchmark::kMillisecond);

struct Row {
  t_symbol *name, *digest;
  t_dictionary *entry;
};

// Called for one entry of a category, with that category's vector of rows as arg. It reads both
// symbols from the dictionary and runs the same test that the catalogue pass uses.
t_qor_int collect(void *elem, void *arg) {
  auto *d = (t_dictionary *)elem;
  Row r{nullptr, nullptr, d};
  dictionary_getsym(d, gensym("name"), &r.name);
  dictionary_getsym(d, gensym("digest"), &r.digest);
  if (keep_all(nullptr, r.name, r.digest, 0, gensym("object"))) ((std::vector<Row> *)arg)->push_back(r);
  return 0;
}

// The same from the catalogue's own entry dictionaries: each entry's name
// and digest read, tested and grouped by category, then put in name order.
void BM_VectorFromCatalogueEntries(benchmark::State &state) {
  patcher();
  t_linklist *categories = nullptr;
  objdata_getcategories(&categories);
  // The category records are gathered once, before the timing, so the loop measures the entries
  // and not the lookup of their lists.
  std::vector<t_objcategory *> records;
  for (long i = 0; i < linklist_getsize(categories); i++)
    records.push_back((t_objcategory *)linklist_getindex(categories, i));
  double rows = 0;
  for (auto _ : state) {
    std::vector<std::vector<Row>> groups(records.size());
    for (size_t c = 0; c < records.size(); c++) {
      // The catalogue's lists already do the grouping: group c gets the entries of category c, and
      // an entry listed under two categories would count twice.
      linklist_funall(records[c]->list, collect, &groups[c]);
      std::stable_sort(groups[c].begin(), groups[c].end(), [](const Row &a, const Row &b) {
        // Ignores case, like the sort in BM_VectorFilterAndGroup, so that the two benchmarks order
        // by the same rule.
        return strcasecmp(a.name->s_name, b.name->s_name) < 0;
      });
    }
    benchmark::DoNotOptimize(groups.data());
    for (auto &g : groups) rows += (double)g.size();
  }
  state.SetLabel(std::to_string(records.size()) + " categories");
  bench_check::done(state, "rows", rows);
}
BENCHMARK(BM_VectorFromCatalogueEntries)->Unit(benchmark::kMillisecond);

}  // namespace
