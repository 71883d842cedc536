// A search-field keystroke in the object explorer over a catalogue of 5,000
// entries in 50 categories and a query of 2,000 patcher files ("All" and
// "Patchers" selected: filter, category list and count label), beside the
// category list's refilter alone with the same text test.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "bench_sqlite.h"
#include "docs/dbclient.h"
#include "docs/explorer.h"
#include "docs/explorer_private.h"
#include "docs/obc.h"
#include "docs/objdata.h"
#include "docs/querykind.h"
#include "patcher/accessors.h"

#include "bench_check.h"
#include "bench_toolkit.h"

namespace fs = std::filesystem;

namespace {

// Drives one shared explorer with a rotation of search texts and measures how long its list takes
// to narrow to the matching rows. The first call of explorer() starts the toolkit and kernel,
// writes a JSON catalogue, opens the window and attaches a SQL query; later calls return the same
// object. One benchmark notifies the search field, so the whole explorer reacts, while the other
// sends performfilter straight to the list. Each then runs the texts once more untimed, so the row
// average it reports doesn't depend on the iteration count.
constexpr int kEntries = 5000, kCategories = 50, kPatcherFiles = 2000;

// A query of the patcher files, from a database of its own.
t_qor_err patcher_files(t_querykind *, t_object **result) {
  // The database is opened on the first query and kept, so later queries pay for the SELECT alone.
  // The recursion stops at i = 2000, giving patch1.qorpat to patch2000.qorpat.
  static t_object *db = nullptr;
  if (!db) db_open(gensym("explorer_bench_files"), nullptr, &db);
  return db_query(db, result,
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
                  "SELECT 'patch' || i || '.qorpat', 'patcher' FROM n",
                  kPatcherFiles);
}

fs::path root() { return fs::temp_directory_path() / ("qor_explorer_bench_" + std::to_string(getpid())); }

// Only the folder's id goes on the search path; name is there because the split needs somewhere to
// write the rest.
void add_to_search_path(const char *folder) {
  short id = 0;
  char name[QOR_PATH_CHARS];
  path_frompathname(folder, &id, name, sizeof name);
  path_build(pathlist_search(), id, 1);
}

t_explorer *explorer() {
  static t_explorer *x = [] {
    bench_toolkit::start();
    bench_sqlite::start_kernel_with_bundle();
    fs::create_directories(root() / "interfaces");
    std::ofstream out(root() / "interfaces" / "obj-qlookup.json");
    out << "{\n";
    // 7919 shares no factor with 5000, so every number from 0 to 4999 comes up once, in scattered
    // order: i = 1 gives object2919 with "Does thing 1" in Category1. Each category gets 100
    // entries.
    for (int i = 0; i < kEntries; i++)
      out << (i ? ",\n" : "") << "\"object" << (i * 7919) % kEntries << "\" : { \"digest\" : \"Does thing " << i
          << "\", \"category\" : [ \"Category" << i % kCategories << "\" ] }";
    out << "\n}\n";
    // Closing flushes the buffered JSON to disk before its folder joins the search path.
    out.close();
    add_to_search_path(root().c_str());
    add_to_search_path(QOR_EXTERNALS_DIR);
    locatefile_setslowsearch(1);  // the search path itself, without the application's file cache
    jpatcher_api_init();
    objdata_init();
    fs::remove_all(root());
    explorer::statics().savetab = EXPLORER_VIEW_NAME;
    auto *e = (t_explorer *)object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr);
    t_object *view = (t_object *)object_method(e, gensym("show"), (void *)1);
    patcherview_set_visible(view, 1);
    const t_rect r{0, 0, 450, 600};
    object_attr_set_rect(view, gensym("rect"), &r);
    // The query is in place before the Patchers tag is switched on below, so the tag change can
    // already find it.
    e->query = querykind_new(gensym("benchfiles"), gensym("Bench Files"), patcher_files, nullptr);
    explorer_settagstate(e, EXPLORER_TAG_PATCHERS, 1);  // with "All"
    return e;
  }();
  return x;
}

// Taken as plain substrings, "object1" occurs in 1,111 generated names (1, 10-19, 100-199,
// 1000-1999) and "thing 4" in as many digests. The loops' % 4 and the division by 4 must follow
// this array's length.
const char *const kTexts[] = {"obj", "object1", "thing 4", "zz"};

void BM_SearchKeystroke(benchmark::State &state) {
  t_explorer *x = explorer();
  if (!x->searchfield || !x->content) {
    state.SkipWithError("the explorer's window has no search field or list");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // The count is read inside the timing too, so work the list might put off until asked is still
    // measured.
    object_notify(x->searchfield, gensym("searchtext"), gensym(kTexts[i++ % 4]));
    benchmark::DoNotOptimize(object_method(x->content, gensym("count")));
  }
  state.SetLabel(x->content ? "category list" : "no content view");
  // The rows listed for each text, on average ("zz" lists none).
  double listed = 0;
  for (const char *text : kTexts) {
    object_notify(x->searchfield, gensym("searchtext"), gensym(text));
    listed += (double)(intptr_t)object_method(x->content, gensym("count"));
  }
  bench_check::each(state, "listed", listed / 4);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The category list's refilter alone, with the explorer's text test.
t_qor_int text_test(void *context, t_symbol *name, t_symbol *digest, t_qor_int, t_symbol *) {
  const char *text = (const char *)context;
  // The digest may be null and is looked at only when the name doesn't match; the two searches
  // differ in their last argument.
  return obc_searchtext(name->s_name, text, 1) || (digest && obc_searchtext(digest->s_name, text, 0));
}

void BM_ListRefilterAlone(benchmark::State &state) {
  t_explorer *x = explorer();
  int i = 0;
  for (auto _ : state)
    object_method(x->content, gensym("performfilter"), (void *)text_test, (void *)kTexts[i++ % 4], (void *)0,
                  (void *)0, (void *)0);
  double listed = 0;
  for (const char *text : kTexts) {
    object_method(x->content, gensym("performfilter"), (void *)text_test, (void *)text, (void *)0, (void *)0,
                  (void *)0);
    listed += (double)(intptr_t)object_method(x->content, gensym("count"));
  }
  bench_check::each(state, "listed", listed / 4);
}
BENCHMARK(BM_ListRefilterAlone)->Unit(benchmark::kMillisecond);

}  // namespace
