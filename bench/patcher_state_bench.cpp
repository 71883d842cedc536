// Patcher state across a tree and across files: the dirty test of a patcher
// holding 1,000 embedded subpatchers beside a bare box walk of the same tree;
// an old-format text of 5,000 object boxes and 10,000 cords beside its JSON
// document; and the reload of 1,000 instances of one abstraction after its
// file is reported changed.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/loadbang.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_filewatch.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_traverse.h"

#include "bench_check.h"

namespace {

// Measures whole-patcher operations at a size where their cost shows. The first part nests
// patchers inside minimal holder boxes and times the dirty test against a plain walk of the same
// kind of tree. The second generates one grid of boxes and cords in two notations, as old-format
// text and as JSON, and times loading each. The last writes an abstraction and a document that
// uses it many times to a temporary folder, then sends the file's watcher a change message. The
// benchmarks free their patchers and then clear the loadbang queue, so that queued entries do not
// pile up from one run to the next.
constexpr int k_subpatchers = 1000;
constexpr int k_boxes = 5000;
constexpr int k_instances = 1000;

void start() {
  static bool done = false;
  if (done) return;
  done = true;
  obex_kernel_startup();
  jpatcher_api_init();
  builtin_table_bind();
}

// ---- Dirty state over 1,000 embedded subpatchers ------------------------------

struct holder {
  // This has to stay the first member: the struct is allocated as an object and handled as a box
  // through the same pointer.
  t_jbox b;
  // The held patcher belongs to the box, so freeing the top of a tree reaches the patchers below
  // it through holder_free.
  t_object *inner;
};

void holder_free(holder *x) {
  // The box part is taken down first, while the patcher that b_firstin points into still exists.
  jbox_free(&x->b);
  if (x->inner) object_free(x->inner);
}

t_class *holder_class() {
  static t_class *c = [] {
    // The class has no constructor, because hold() allocates the object and fills it in itself.
    // The static keeps the registration to a single time.
    t_class *k = class_new("bench_holder", nullptr, QOR_METHOD(holder_free), sizeof(holder), nullptr, 0);
    jbox_initclass(k, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// Puts the child patcher into a new box of the parent. The link is made in both directions, from
// the box through inner and b_firstin and from the child through p_box, and it is complete before
// jbox_ready is called.
void hold(t_jpatcher *parent, t_jpatcher *child) {
  holder *x = (holder *)object_alloc(holder_class());
  t_atom a;
  atom_setobj(&a, parent);
  jbox_new(&x->b, 0, 1, &a);
  x->inner = &child->p_ob;
  x->b.b_firstin = &child->p_ob;
  child->p_box = &x->b.b_ob;
  jbox_ready(&x->b);
}

// 1,000 subpatchers: 100 under the top, each holding 9 more.
t_jpatcher *tree() {
  t_jpatcher *top = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  // Each pass adds one middle patcher and nine below it, so the total is 100 + 100 x 9 = 1,000,
  // not counting the top.
  for (int i = 0; i < 100; i++) {
    t_jpatcher *mid = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    hold(top, mid);
    for (int j = 0; j < 9; j++) hold(mid, jpatcher_new(gensym("jpatcher"), 0, nullptr));
  }
  return top;
}

t_qor_int count_target(void *arg, t_object *) {
  // The argument has to point to a long, as the caller's visited does.
  ++*(long *)arg;
  return 0;
}

void BM_GetDirty1000Subpatchers(benchmark::State &state) {
  start();
  t_jpatcher *top = tree();
  if (!top->p_cansave) return state.SkipWithError("the tree cannot be saved, so it is never walked");
  t_qor_int dirty = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dirty = jpatcher_getdirty(top));
  if (dirty) state.SkipWithError("the clean tree answered dirty");
  // The patchers the same walk reaches.
  long walked = 0;
  // This second walk runs once, after the timing, to show how many patchers were there to be
  // tested; its callback adds one for each patcher and returns 0.
  t_qor_int stop = 0;
  jpatcher_traverse_flags(
      top, [](t_object *, void *n) -> t_qor_int { return ++*(long *)n, 0; }, &walked, &stop,
      JPATCHER_TRAVERSE_NOABSTRACTIONS);
  bench_check::each(state, "walked", (double)walked);
  object_free(top);
  loadbang_clearqueue();
}
BENCHMARK(BM_GetDirty1000Subpatchers)->Unit(benchmark::kMicrosecond);

void BM_IterateWalk1000Subpatchers(benchmark::State &state) {
  start();
  t_jpatcher *top = tree();
  long visited = 0;
  for (auto _ : state) {
    // The count restarts with each pass, so the reported figure is that of one walk and not a sum.
    visited = 0;
    jpatcher_iterate(top, count_target, &visited, JPATCHER_ITERATE_SUBPATCHERS, nullptr);
  }
  bench_check::each(state, "visited", (double)visited);
  object_free(top);
  loadbang_clearqueue();
}
BENCHMARK(BM_IterateWalk1000Subpatchers)->Unit(benchmark::kMicrosecond);

// ---- Old-format text beside JSON -----------------------------------------------

// Box i ("t b b") feeds boxes i+1 and i+2 (10,000 cords).
const std::string &oldformat_text() {
  static const std::string text = [] {
    std::string s = "#N vpatcher 0 0 1200 800;\n";
    // The boxes fill a grid of 50 columns, 24 apart, with rows 30 apart: box 51 lands at x = 24, y
    // = 30.
    for (int i = 0; i < k_boxes; i++)
      s += "#P newex " + std::to_string((i % 50) * 24) + " " + std::to_string((i / 50) * 30) + " 40 196617 t b b;\n";
    // Old-format cords count boxes from the newest.
    auto index = [](int i) { return std::to_string(k_boxes - 1 - i); };
    // Box 0 was written first, so its index is 4999, and box 4999 has index 0. The remainder wraps
    // the last boxes round to the first, which gives every box two cords and the full 10,000.
    for (int i = 0; i < k_boxes; i++) {
      s += "#P connect " + index(i) + " 0 " + index((i + 1) % k_boxes) + " 0;\n";
      // For box 0 this writes "#P connect 4999 1 4997 0;": its second outlet goes to the first
      // inlet of box 2.
      s += "#P connect " + index(i) + " 1 " + index((i + 2) % k_boxes) + " 0;\n";
    }
    return s + "#P pop;\n";
  }();
  return text;
}

const std::string &json_document() {
  // The same grid and cords as oldformat_text(), so the two load times can be compared. Both texts
  // are built once and are fetched before the timed loops.
  static const std::string text = [] {
    std::string s = "{\"patcher\":{\"fileversion\":1,\"rect\":[0,0,1200,800],\"boxes\":[";
    for (int i = 0; i < k_boxes; i++)
      s += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(i + 1) +
           "\",\"text\":\"t b b\",\"patching_rect\":[" + std::to_string((i % 50) * 24) + "," +
           std::to_string((i / 50) * 30) + ",40,22]}}";
    s += "],\"lines\":[";
    // Here cords name boxes by id, counted from 1: box 4999 is obj-5000, and its two cords wrap
    // round to obj-1 and obj-2.
    for (int i = 0; i < k_boxes; i++)
      for (int k = 0; k < 2; k++)
        s += std::string(i || k ? "," : "") + "{\"patchline\":{\"source\":[\"obj-" + std::to_string(i + 1) + "\"," +
             std::to_string(k) + "],\"destination\":[\"obj-" + std::to_string((i + 1 + k) % k_boxes + 1) +
             "\",0]}}";
    return s + "]}}";
  }();
  return text;
}

void report(benchmark::State &state, t_jpatcher *p) {
  // A failed load is reported as zero boxes and zero cords instead of being dereferenced.
  bench_check::each(state, "boxes", p ? (double)jpatcher_getcount(p) : 0);
  bench_check::each(state, "cords", p && p->p_lines ? (double)linklist_getsize(p->p_lines) : 0);
}

void BM_LoadOldFormatText(benchmark::State &state) {
  start();
  const std::string &text = oldformat_text();
  for (auto _ : state) {
    t_handle h = sysmem_newhandle((t_qor_size)text.size());
    // The loader takes a handle, so the text is copied into a new one on each pass, inside the
    // timed part. No terminating zero is copied; the length goes along as an argument.
    memcpy(*h, text.data(), text.size());
    t_jpatcher *p = (t_jpatcher *)memload_type(h, (t_qor_int)text.size(), "bench.txt", LOADER_TYPE_TEXT, 0, nullptr);
    state.PauseTiming();
    report(state, p);
    // The handle is still this code's after the load and is freed apart from the patcher.
    sysmem_freehandle(h);
    if (p) object_free(p);
    loadbang_clearqueue();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadOldFormatText)->Unit(benchmark::kMillisecond);

void BM_LoadJsonDocument(benchmark::State &state) {
  start();
  const std::string &text = json_document();
  for (auto _ : state) {
    // This loader reads straight from the shared string, so unlike the old-format run there is no
    // copy in the timing.
    t_jpatcher *p = (t_jpatcher *)lowload_jpatcher_frombuffer(text.c_str(), (t_qor_int)text.size());
    state.PauseTiming();
    report(state, p);
    if (p) object_free(p);
    loadbang_clearqueue();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadJsonDocument)->Unit(benchmark::kMillisecond);

// ---- Reload of 1,000 abstraction instances ---------------------------------------

void BM_Reload1000AbstractionInstances(benchmark::State &state) {
  start();
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/qor-bench-reload-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string folder = tmpl;
  // The stream is a temporary, closed at the end of the statement, so the file is fully written
  // before the load below looks for it.
  std::ofstream(folder + "/bench_abs.qorpat")
      << "{\"patcher\":{\"boxes\":[{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-1\",\"text\":\"t b\","
         "\"patching_rect\":[10,10,40,22]}}],\"lines\":[]}}";
  std::string top = "{\"patcher\":{\"boxes\":[";
  for (int i = 0; i < k_instances; i++)
    top += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-" + std::to_string(i + 1) +
           "\",\"text\":\"bench_abs\",\"patching_rect\":[10," + std::to_string(30 * i) + ",80,22]}}";
  std::ofstream(folder + "/bench_top.qorpat") << top + "],\"lines\":[]}}";
  // The loader and the watcher key both take the folder as a short path number, which this call
  // fills in from the folder's name.
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname(folder.c_str(), &path, file, sizeof file);
  t_jpatcher *p = (t_jpatcher *)fileload("bench_top.qorpat", path);
  // The watcher is looked up after the load, under the same folder and file name as the
  // abstraction.
  t_object *manager = filewatchermanager_find(filewatchermanager_key(path, "bench_abs.qorpat"));
  if (!p || !manager) {
    state.SkipWithError("the document did not load");
    return;
  }
  // The change is announced by sending the message directly; the file itself is not touched, so
  // the loop times the reload and not the detection.
  for (auto _ : state) object_method(manager, gensym("filechanged"), "bench_abs.qorpat", (long)path);
  // The top patcher should still hold its 1,000 boxes after the reloads, and the count makes that
  // visible.
  bench_check::each(state, "instances", (double)jpatcher_getcount(p));
  object_free(p);
  loadbang_clearqueue();
  // The folder goes last, once the patcher loaded from it has been freed.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Reload1000AbstractionInstances)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
