// A document of 200 bpatchers of one file against 200 object boxes naming the
// same abstraction, loaded side by side from a temporary folder.
#include <benchmark/benchmark.h>

#include <stddef.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "internals/builtin_table.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher.h"
#include "patcher/bpatcher_module.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"

#include "bench_check.h"
#include "bench_tmp.h"

namespace {

// Used for the boxes of both documents and again for the number of destination modules.
constexpr int k_instances = 200;

// root is the folder as text, for writing files; path is the same folder as the number fileload
// takes. An empty root means no folder could be made.
struct folder {
  std::string root;
  short path = 0;
};

// Runs once: starts the kernel and the patcher classes, then writes the inner file and the two
// documents. Later calls return the same folder, so the writing stays out of the timed loops.
const folder &files() {
  static const folder f = [] {
    folder out;
    out.root = bench_tmp::make("qor-bpatcher-bench");
    obex_kernel_startup();
    jpatcher_api_init();
    builtin_table_bind();
    // The classes are already started here, and load() tests for the empty root before it reads a
    // file.
    if (out.root.empty()) return out;
    // An inlet, a "+ #1" box and an outlet in a row. #1 stands for the argument that both
    // documents give each instance, its own index. The unnamed stream is destroyed at the end of
    // the statement, which closes the file before anything loads it.
    std::ofstream(out.root + "/bench_inner.qorpat")
        << "{\"patcher\":{\"boxes\":["
           "{\"box\":{\"qorclass\":\"inlet\",\"id\":\"i\",\"patching_rect\":[10,10,25,25]}},"
           "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"a\",\"text\":\"+ #1\",\"patching_rect\":[10,50,60,22]}},"
           "{\"box\":{\"qorclass\":\"outlet\",\"id\":\"o\",\"patching_rect\":[10,90,25,25]}}],"
           "\"lines\":[{\"patchline\":{\"source\":[\"i\",0],\"destination\":[\"a\",0]}},"
           "{\"patchline\":{\"source\":[\"a\",0],\"destination\":[\"o\",0]}}]}}";
    std::string bp, ob;
    for (int i = 0; i < k_instances; i++) {
      const std::string id = std::to_string(i);
      // Rows of 20, as % and / bind before the additions: instance 45 sits at 5 * 140 = 700 across
      // and 2 * 140 = 280 down.
      const std::string rect = "\"patching_rect\":[" + std::to_string(i % 20 * 140) + "," +
                               std::to_string(i / 20 * 140) + ",128,128]";
      // A comma goes before each entry but the first, which keeps the array valid JSON.
      // std::string is needed because two literals can't be joined with +.
      bp += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"b" + id +
            "\",\"name\":\"bench_inner.qorpat\",\"args\":[" + id + "]," + rect + "}}";
      // Same id, argument and rectangle as the bpatcher of this index, so the two documents differ
      // just in the kind of box that holds the file.
      ob += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"b" + id +
            "\",\"text\":\"bench_inner " + id + "\"," + rect + "}}";
    }
    std::ofstream(out.root + "/bench_bpatchers.qorpat") << "{\"patcher\":{\"boxes\":[" << bp << "]}}";
    std::ofstream(out.root + "/bench_objects.qorpat") << "{\"patcher\":{\"boxes\":[" << ob << "]}}";
    char file[QOR_FILENAME_CHARS];
    path_frompathname(out.root.c_str(), &out.path, file, sizeof file);
    return out;
  }();
  return f;
}

// Shared by both documents. The timed part covers the load and the freeing of the whole patcher,
// so the two results include taking the instances down again.
void load(benchmark::State &state, const char *name) {
  const folder &f = files();
  if (f.root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double patchers = 0;
  for (auto _ : state) {
    // Taken anew on each pass, so patchers alive for other reasons cancel out in the difference.
    const t_qor_int before = jpatcher_instancecount();
    t_object *p = (t_object *)fileload(name, f.path);
    if (!p) {
      state.SkipWithError("the document did not load");
      return;
    }
    // Counted before object_free, while the patchers of the document still exist: 201 a pass when
    // each of the 200 boxes holds one.
    patchers += (double)(jpatcher_instancecount() - before);
    object_free(p);
  }
  // The document's patcher and one inside each of its 200 boxes.
  bench_check::done(state, "patchers", patchers);
}

void BM_TwoHundredBpatchers(benchmark::State &state) { load(state, "bench_bpatchers.qorpat"); }
void BM_TwoHundredObjectBoxes(benchmark::State &state) { load(state, "bench_objects.qorpat"); }

BENCHMARK(BM_TwoHundredBpatchers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoHundredObjectBoxes)->Unit(benchmark::kMillisecond);

// Tag objects: creation arguments become "tags".
struct tagobject {
  t_object ob;
  struct hashtab *obex;
  t_atom tags[4];
  // How many of the four tags are in use. The "tags" attribute reads its length from here, so it
  // must stay between 0 and 4.
  t_qor_int count;
};

// s is the name the object was created under, so one function makes both "tagin" and "tagout".
// Arguments after the fourth are dropped, as tags has room for four.
void *tagobject_new(t_symbol *s, long argc, t_atom *argv) {
  tagobject *x = (tagobject *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  x->count = 0;
  for (long i = 0; i < argc && i < 4; i++) x->tags[x->count++] = argv[i];
  outlet_new(x, nullptr);
  return x;
}

// A source module and 200 modules of two tagged inlets each; one search per
// drag event.
void BM_NearestInletOverTwoHundredModules(benchmark::State &state) {
  const folder &f = files();
  for (const char *name : {"tagin", "tagout"}) {
    // The benchmark library calls this function several times, for each argument and while it
    // settles the iteration count, so a class registered by an earlier call is left alone.
    if (class_findbyname(gensym("box"), gensym(name))) continue;
    t_class *c = class_new(name, QOR_METHOD(tagobject_new), nullptr, sizeof(tagobject), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, (t_qor_int)offsetof(tagobject, obex));
    class_addattr(c, attr_offset_array_new("tags", gensym("atom"), 4, 0, nullptr, nullptr,
                                           (t_qor_int)offsetof(tagobject, count), offsetof(tagobject, tags)));
    class_register(gensym("box"), c);
  }
  // The text of one bpatcher entry with its patcher embedded, so no further file is read. A source
  // has an outlet fed by "tagout audio"; a destination has two inlets, one leading to "tagin
  // audio" and one to "tagin video audio".
  auto module = [](const std::string &id, int x, int y, bool source) {
    std::string inner =
        source ? "{\"boxes\":[{\"box\":{\"qorclass\":\"outlet\",\"id\":\"o\",\"patching_rect\":[10,90,25,25]}},"
                 "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"t\",\"text\":\"tagout audio\",\"patching_rect\":[10,50,60,22]}}],"
                 "\"lines\":[{\"patchline\":{\"source\":[\"t\",0],\"destination\":[\"o\",0]}}]}"
               : "{\"boxes\":[{\"box\":{\"qorclass\":\"inlet\",\"id\":\"i1\",\"patching_rect\":[10,10,25,25]}},"
                 "{\"box\":{\"qorclass\":\"inlet\",\"id\":\"i2\",\"patching_rect\":[60,10,25,25]}},"
                 "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"t1\",\"text\":\"tagin audio\",\"patching_rect\":[10,50,60,22]}},"
                 "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"t2\",\"text\":\"tagin video audio\",\"patching_rect\":[60,50,60,22]}}],"
                 "\"lines\":[{\"patchline\":{\"source\":[\"i1\",0],\"destination\":[\"t1\",0]}},"
                 "{\"patchline\":{\"source\":[\"i2\",0],\"destination\":[\"t2\",0]}}]}";
    return "{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"" + id + "\",\"patching_rect\":[" + std::to_string(x) +
           "," + std::to_string(y) + ",120,80],\"embed\":1,\"modulemode\":1,\"patcher\":" + inner + "}}";
  };
  std::string boxes = module("src", 0, 0, true);
  // Modules start right of the source, in rows of 20: module 21 is at 150 + 130 = 280 across and
  // 90 down, the last at 2620, 810.
  for (int i = 0; i < k_instances; i++) boxes += "," + module("m" + std::to_string(i), 150 + i % 20 * 130, i / 20 * 90, false);
  std::ofstream(f.root + "/bench_modules.qorpat") << "{\"patcher\":{\"boxes\":[" << boxes << "]}}";
  t_object *p = (t_object *)fileload("bench_modules.qorpat", f.path);
  t_object *src = p ? jpatcher_getboxfromid(p, gensym("src")) : nullptr;
  if (!src) {
    state.SkipWithError("the document did not load");
    return;
  }
  double x = 0, found = 0;
  const bool highlight = state.range(0) != 0;
  for (auto _ : state) {
    jbpatcher_module_find_nearest((t_jbpatcher *)src, nullptr, 0, t_pt{200 + x, 500});
    // Moves the point by 7 each pass so that successive searches differ. x runs 0, 7, ... 2002 and
    // then starts again, which takes the point from 200 to 2202 across at a fixed height of 500.
    x = x < 2000 ? x + 7 : 0;
    t_qor_int inlet = -1;
    // The search hands back nothing here; its result is asked for afterwards, without naming a
    // module, so this call must follow the search it belongs to.
    t_jbpatcher *dest = jbpatcher_module_destination(&inlet);
    benchmark::DoNotOptimize(dest);
    found += dest != nullptr;
    // The whole drag event also marks the inlets on offer.
    if (highlight) jbpatcher_module_hilite_destinations((t_jbpatcher *)src, 0, dest, inlet, 1);
  }
  object_free(p);
  bench_check::done(state, "found", found);
}


BENCHMARK(BM_NearestInletOverTwoHundredModules)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
