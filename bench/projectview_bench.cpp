// The project view: refreshing the tree of a project of 1,000 items spread
// over its categories (the target is under 30 ms), against the same number
// of rows added to a tree view of plain items; and with the visible rows painted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "projects/projectview_component.h"
#include "bench_check.h"
#include "bench_display.h"
#include "bench_image.h"
#include "bench_path.h"

namespace {

// Times a rebuild of the project view's tree, alone and with a paint, beside a bare toolkit tree.
// The two project benchmarks share a static fixture that loads an empty project from a temporary
// folder and adds its items in memory. Each benchmark starts the toolkit for itself and builds its
// own view, so only the project outlives a run.
constexpr int kItems = 1000;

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
    char tmpl[] = "/tmp/qor-projectview-bench-XXXXXX";
    root = std::filesystem::canonical(mkdtemp(tmpl)).string();
    setenv("HOME", root.c_str(), 1);
    const std::string proj = root + "/work/ViewBench";
    std::filesystem::create_directories(proj);
    std::ofstream(proj + "/ViewBench.qorproj") << R"({"name":"ViewBench","autoorganize":0})";
    path_freelist(pathlist_search());
    path_build(pathlist_search(), id_of(proj), 1);
    path_buildcache();
    // May come back null; the loop below and both project benchmarks test for that.
    project = (t_project *)project_load("ViewBench.qorproj", id_of(proj));
    static const char *const kinds[] = {"patcher", "audiofile", "javascript", "textfile", "file"};
    for (int i = 0; project && i < kItems; i++) {
      auto *item = (t_project_dataspec *)sysmem_newptrclear(sizeof(t_project_dataspec));
      item->name = gensym(("item" + std::to_string(i)).c_str());
      item->kind = gensym(kinds[i % 5]);
      // The remainders mix the cases: item 7 is a javascript that is explicit and local, while
      // item 6 is an audiofile that is neither.
      item->explicit_ = i % 3 != 0;
      item->local = i % 2;
      linklist_append(project->items[i % PROJECT_NUM_CATEGORIES], item);
    }
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void BM_ProjectViewRefresh1000Items(benchmark::State &state) {
  // Declared before the view so that it is destroyed after it; components need the toolkit running
  // until they are gone.
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_project *x = fixture().project;
  if (!x) {
    state.SkipWithError("no project");
    return;
  }
  projectview_ui::ProjectViewComponent view(nullptr, nullptr, &x->ob);
  view.setSize(300, 500);
  for (auto _ : state) view.regenerate();
  // Counts the direct children of the root, not the items below them.
  bench_check::each(state, "rows", view.getRoot()->getNumSubItems());
}
BENCHMARK(BM_ProjectViewRefresh1000Items)->Unit(benchmark::kMillisecond);

// The same, with the visible rows painted afterwards (every paint asks the model).
void BM_ProjectViewRefreshAndPaint1000Items(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_project *x = fixture().project;
  if (!x) {
    state.SkipWithError("no project");
    return;
  }
  projectview_ui::ProjectViewComponent view(nullptr, nullptr, &x->ob);
  view.setSize(300, 500);
  // Kept outside the loop so that the last picture is still there for the pixel count.
  juce::Image shot;
  for (auto _ : state) {
    view.regenerate();
    // Paints at once into a 300 by 500 image, without waiting for the message loop or needing a
    // window.
    shot = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    benchmark::DoNotOptimize(shot);
  }
  bench_check::each(state, "pixels", bench_image::inked_pixels(shot));
}
BENCHMARK(BM_ProjectViewRefreshAndPaint1000Items)->Unit(benchmark::kMillisecond);

// mightContainSubItems is the one method a tree item has to supply, so this is the smallest item
// the toolkit accepts.
struct PlainItem : juce::TreeViewItem {
  bool mightContainSubItems() override { return false; }
};

void BM_PlainTreeOf1000Rows(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  juce::TreeView tree;
  PlainItem root;
  tree.setRootItem(&root);
  tree.setSize(300, 500);
  for (auto _ : state) {
    // Deletes the headers of the last pass and their rows with them, as a parent item owns its
    // children.
    root.clearSubItems();
    for (int c = 0; c < PROJECT_NUM_CATEGORIES; c++) {
      auto *header = new PlainItem();
      root.addSubItem(header);
      // The division drops any remainder, so the rows come to slightly under 1,000 when the
      // category count does not divide it.
      for (int i = 0; i < kItems / PROJECT_NUM_CATEGORIES; i++) header->addSubItem(new PlainItem());
    }
    root.treeHasChanged();
  }
  bench_check::each(state, "rows", root.getNumSubItems());
  // The tree does not own its root, and root is destroyed before tree, so it has to be detached
  // first.
  tree.setRootItem(nullptr);
}
BENCHMARK(BM_PlainTreeOf1000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
