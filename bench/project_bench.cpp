// Projects: saving a project of 1,000 items with its folder watchers on,
// against writing the same dictionary alone; a project-first file search
// over 10,000 project files, against the cached global search of the same
// tree; a dependency scan of 200 patcher files, first and unchanged.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/sysmem.h"
#include "core/objects/loader.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/dependencylist.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "bench_check.h"
#include "bench_display.h"
#include "bench_path.h"

namespace {

// Times project saves, file lookups and dependency scans on a temporary tree that is built on
// first use and removed at exit. The project benchmarks share one loaded project whose 1,000 items
// are added in memory, with its folder on the search path. The dependency fixture starts from that
// one but points the search path at its own folder, so the global lookup has to run before it. By
// default the benchmark library runs them in the order they are registered, which keeps that rule.
constexpr int kFolders = 100, kFilesPerFolder = 100, kItems = 1000;

struct Fixture {
  std::string root;
  t_project *project = nullptr;
  Fixture() {
    bench_display::prepare();
    startup_fillhooks();
    obex_kernel_startup();
    jsonreader_initclass();
    jsonwriter_initclass();
    jpatcher_api_init();
    char tmpl[] = "/tmp/qor-project-bench-XXXXXX";
    // mkdtemp fills in the X characters in place, so the template must be a writable array.
    // canonical then resolves links, so root is the real path even where /tmp is a link.
    root = std::filesystem::canonical(mkdtemp(tmpl)).string();
    setenv("HOME", root.c_str(), 1);
    const std::string proj = root + "/work/Bench";
    for (int d = 0; d < kFolders; d++) {
      std::string dir = proj + "/data/d" + std::to_string(d);
      // Also creates work/Bench on the first pass, which the project file written below needs.
      std::filesystem::create_directories(dir);
      // Each temporary stream closes at the end of its statement, so the file is complete before
      // the search path is built.
      for (int f = 0; f < kFilesPerFolder; f++) std::ofstream(dir + "/" + name(d, f)) << "x";
    }
    std::ofstream(proj + "/Bench.qorproj") << R"({"name":"Bench","autoorganize":0})";
    path_freelist(pathlist_search());
    path_build(pathlist_search(), id_of(proj), 1);
    // The cache is rebuilt last, once the search list holds the project folder alone.
    path_buildcache();
    project = (t_project *)project_load("Bench.qorproj", id_of(proj));
    for (int i = 0; i < kItems; i++) {
      // Cleared memory leaves the fields not set below at zero. The project's list holds the item
      // from here on, and the fixture does not free it.
      auto *item = (t_project_dataspec *)sysmem_newptrclear(sizeof(t_project_dataspec));
      item->name = gensym(("item" + std::to_string(i) + ".qorpat").c_str());
      item->kind = gensym("patcher");
      item->explicit_ = item->local = 1;
      item->toplevel = i == 0;
      linklist_append(project->items[0], item);
    }
    // The project loads with this off and gets it only after the items are in, just before the
    // watchers start.
    project->autoorganize = 1;
    project_filewatchers_start(project);
  }
  // Runs at exit because the fixture is static. The error_code form keeps a failed removal from
  // throwing out of a destructor.
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // locate() formats the same pattern by hand, so the two must change together.
  static std::string name(int d, int f) { return "file_" + std::to_string(d) + "_" + std::to_string(f) + ".txt"; }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_ProjectSave1000Items(benchmark::State &state) {
  t_project *x = fixture().project;
  for (auto _ : state) project_save(x);
  std::error_code ec;
  // file_size returns a huge value on failure, so ec is tested and a failure reports 0.
  const auto bytes = std::filesystem::file_size(fixture().root + "/work/Bench/Bench.qorproj", ec);
  bench_check::each(state, "file_bytes", ec ? 0 : (double)bytes);
}
BENCHMARK(BM_ProjectSave1000Items)->Unit(benchmark::kMillisecond);

void BM_DictionaryWriteSameDictionary(benchmark::State &state) {
  t_project *x = fixture().project;
  // Serialized once outside the loop, so only the writing is timed.
  t_dictionary *d = project_serialize(x);
  const short folder = project_getprojectfolder(x);
  double written = 0;
  // The comparison adds 1 for a successful write and 0 for a failed one.
  for (auto _ : state) written += dictionary_write(d, "Bench.qorproj", folder) == QOR_ERR_NONE;
  object_free(d);
  bench_check::done(state, "written", written);
}
BENCHMARK(BM_DictionaryWriteSameDictionary)->Unit(benchmark::kMillisecond);

void locate(benchmark::State &state, bool in_project) {
  Fixture &f = fixture();
  // The project in the event context is the only difference between the two lookups. It must be
  // ended below on the same condition.
  if (in_project) eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, f.project);
  int i = 0;
  double found = 0;
  for (auto _ : state) {
    char name[QOR_PATH_CHARS];
    // Walks the folders first, then the files: i = 250 gives folder 50 and file 2, file_50_2.txt.
    // The names repeat after 10,000 lookups.
    snprintf(name, sizeof name, "file_%d_%d.txt", i % kFolders, (i / kFolders) % kFilesPerFolder);
    short path = 0;
    t_qor_uint type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0)) state.SkipWithError("not found");
    else found++;
    i++;
  }
  if (in_project) eventcontext_end();
  bench_check::done(state, "found", found);
}

void BM_ProjectFirstLocate(benchmark::State &state) { locate(state, true); }
BENCHMARK(BM_ProjectFirstLocate);

void BM_GlobalCachedLocate(benchmark::State &state) { locate(state, false); }
BENCHMARK(BM_GlobalCachedLocate);

// A top patcher declaring 200 patcher files.
struct DepsFixture {
  t_object *top = nullptr;
  DepsFixture() {
    // Builds the first fixture if no benchmark has yet, since its root folder and started kernel
    // are used here.
    Fixture &f = fixture();
    m_obj_init();
    jpatcher_api_init();
    const std::string dir = f.root + "/deps";
    std::filesystem::create_directories(dir);
    // Twelve boxes each, a small patcher.
    std::string body = R"({"patcher":{"fileversion":1,"boxes":[)";
    for (int b = 1; b <= 12; b++)
      body += std::string(b > 1 ? "," : "") + R"({"box":{"qorclass":"newobj","id":"obj-)" + std::to_string(b) +
              R"(","text":"t b )" + std::to_string(b) + R"("}})";
    body += "]}}";
    std::ofstream(dir + "/top.qorpat") << body;
    for (int i = 0; i < 200; i++) std::ofstream(dir + "/dep" + std::to_string(i) + ".qorpat") << body;
    // From here the search path no longer covers the project's 10,000 files.
    path_freelist(pathlist_search());
    path_build(pathlist_search(), id_of(dir), 0);
    path_buildcache();
    top = (t_object *)primload("top.qorpat", id_of(dir));
    // A failed load leaves top null, and the loop then adds nothing.
    for (int i = 0; top && i < 200; i++)
      jpatcher_adddependency((t_jpatcher *)top, gensym(("dep" + std::to_string(i) + ".qorpat").c_str()), 0);
  }
};

DepsFixture &deps() {
  static DepsFixture f;
  return f;
}

void BM_DependencyFirstScan200(benchmark::State &state) {
  t_object *top = deps().top;
  double listed = 0;
  for (auto _ : state) {
    // A new list in each pass makes every scan a first one; freeing it is timed too.
    t_dependencylist *list = dependencylist_new(top);
    if (dependencylist_getsize(list) < 200) state.SkipWithError("short list");
    listed += (double)dependencylist_getsize(list);
    object_free(list);
  }
  bench_check::done(state, "listed", listed);
}
BENCHMARK(BM_DependencyFirstScan200)->Unit(benchmark::kMillisecond);

void BM_DependencyRefreshUnchanged200(benchmark::State &state) {
  // Built before the loop, so the timing covers only refreshes of a list that is already filled.
  t_dependencylist *list = dependencylist_new(deps().top);
  for (auto _ : state) dependencylist_refresh(list);
  bench_check::each(state, "listed", (double)dependencylist_getsize(list));
  object_free(list);
}
BENCHMARK(BM_DependencyRefreshUnchanged200)->Unit(benchmark::kMillisecond);

}  // namespace
