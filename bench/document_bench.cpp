// Loading a document of 5,000 boxes and 10,000 cords headless: reading the
// JSON text, building the patcher from the dictionary (boxes and cords), and
// the whole road from text to load-bang done. With DOCUMENT_BENCH_FILE set,
// the text is also saved there (for document_vs_python.sh).
#include <benchmark/benchmark.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/runtime/jsonreader.h"
#include "core/objects/linklist.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/loadbang.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"

namespace {

// Drives the whole sample: this many boxes, and twice as many cords. The classes below stand in
// for real boxes, the text is generated once, and the three benchmarks time its reading, its
// building, and both together with load-bangs.
constexpr int k_boxes = 5000;

// A box holding an object with two inlets and two outlets that counts its
// load-bangs.
struct core {
  t_object ob;
  // start() registers this field's offset with the class. node_new relies on it when it stores the
  // box on the object.
  struct hashtab *obex;
};
struct node {
  // Must stay first, since a node is handed to the jbox functions and to the kernel as a box.
  t_jbox b;
  core *held;
};
// Raised by each held object's load-bang. BM_TextToLoadbangDone zeroes it in every pass, so it
// shows one load and not a running total.
long s_loadbangs = 0;

void core_loadbang(core *) { s_loadbangs++; }
// Gives the class an "int" method without doing any work.
void core_int(core *, t_qor_int) {}

void *node_new(t_symbol *s, long argc, t_atom *argv) {
  node *x = (node *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  // The box part is set up before the held object is made, because that object is given a pointer
  // to the box.
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  core *o = (core *)object_alloc(class_findbyname(gensym("nobox"), gensym("bench_core")));
  // Lets the held object find its box under "#B".
  object_obex_storeflags(&o->ob, gensym("#B"), &x->b.b_ob, QOR_HOLD_REF);
  x->held = o;
  // Makes the held object the target of what arrives at the box.
  x->b.b_firstin = &o->ob;
  outlet_new(o, nullptr);
  outlet_new(o, nullptr);
  // One inlet is added to the one the object has by itself, making the two that the document
  // declares in numinlets. The two outlets above match numoutlets.
  inlet_new(o, nullptr);
  // Comes last, once the held object and its inlets and outlets are in place.
  jbox_ready(&x->b);
  return x;
}

// The box part is taken down first, while the held object still exists.
void node_free(node *x) {
  jbox_free(&x->b);
  object_free(x->held);
}

void start() {
  // Each benchmark calls start(), but the classes must be registered just once.
  static bool done = false;
  if (done) return;
  done = true;
  // The loader reaches the load-bang queue through the hook tables.
  startup_fillhooks();
  obex_kernel_startup();
  jpatcher_api_init();
  jpatchline_initclass();
  t_class *k = class_new("bench_core", nullptr, nullptr, sizeof(core), nullptr, 0);
  // The offset has to be known before any instance stores something in its obex.
  class_obexoffset_set(k, (t_qor_int)offsetof(core, obex));
  class_addmethod(k, QOR_METHOD(core_loadbang), "loadbang", A_CANT, 0);
  class_addmethod(k, QOR_METHOD(core_int), "int", A_INT, 0);
  class_register(gensym("nobox"), k);
  // A_GIMME gives node_new the symbol, count and atoms. The symbol is the class name it looks up
  // in the "box" namespace.
  t_class *c = class_new("bench_node", QOR_METHOD(node_new), QOR_METHOD(node_free), sizeof(node), nullptr,
                         A_GIMME, 0);
  jbox_initclass(c, 0);
  class_register(gensym("box"), c);
}

// Box i feeds box i+1 (outlet 0 to inlet 0) and box i+2 (outlet 1 to inlet 1).
const std::string &document() {
  static const std::string text = [] {
    std::string s = "{\"patcher\":{\"fileversion\":1,\"rect\":[0,0,1200,800],\"boxes\":[";
    for (int i = 0; i < k_boxes; i++) {
      if (i) s += ",";
      // Boxes lie in rows of 50, with ids counted from 1. Box index 123 becomes obj-124 in column
      // 23 of row 2, at x 552 and y 60.
      s += "{\"box\":{\"qorclass\":\"bench_node\",\"id\":\"obj-" + std::to_string(i + 1) +
           "\",\"patching_rect\":[" + std::to_string((i % 50) * 24) + "," + std::to_string((i / 50) * 30) +
           ",20,20],\"numinlets\":2,\"numoutlets\":2}}";
    }
    s += "],\"lines\":[";
    bool first = true;
    // Takes box numbers counted from 1, as the ids are, and writes the separating comma before
    // every cord but the first.
    auto cord = [&](int from, int outlet, int to, int inlet) {
      if (!first) s += ",";
      first = false;
      s += "{\"patchline\":{\"source\":[\"obj-" + std::to_string(from) + "\"," + std::to_string(outlet) +
           "],\"destination\":[\"obj-" + std::to_string(to) + "\"," + std::to_string(inlet) + "]}}";
    };
    int cords = 0;
    // Two cords a pass give 10,000 after 5,000 passes.
    for (int i = 1; cords < 2 * k_boxes; i++) {
      const int a = (i - 1) % k_boxes + 1;
      // The remainders wrap the end round to the start: box 5000 feeds boxes 1 and 2, and box 4999
      // feeds 5000 and 1.
      cord(a, 0, a % k_boxes + 1, 0);
      cord(a, 1, (a + 1) % k_boxes + 1, 1);
      cords += 2;
    }
    s += "]}}";
    if (const char *path = getenv("DOCUMENT_BENCH_FILE")) {
      if (FILE *f = fopen(path, "wb")) {
        fwrite(s.data(), 1, s.size(), f);
        fclose(f);
      }
    }
    return s;
  }();
  return text;
}

t_dictionary *parse(const std::string &text) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  // Preset to a null object, so a parse that stores nothing gives the caller null.
  atom_setobj(&result, nullptr);
  jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  // The dictionary outlives the reader, and the caller has to free it.
  return (t_dictionary *)atom_getobj(&result);
}

// The boxes and the cords of a parsed document.
void count_entries(t_dictionary *d, double *boxes, double *cords) {
  t_object *p = nullptr;
  t_atomarray *a = nullptr;
  *boxes = *cords = 0;
  // The dictionary getters return zero on success. On a failure here both counts stay at zero,
  // which report_built turns into an error.
  if (!d || dictionary_getdictionary(d, gensym("patcher"), &p) || !p) return;
  if (!dictionary_getatomarray((t_dictionary *)p, gensym("boxes"), (t_object **)&a) && a)
    *boxes = (double)atomarray_getsize(a);
  if (!dictionary_getatomarray((t_dictionary *)p, gensym("lines"), (t_object **)&a) && a)
    *cords = (double)atomarray_getsize(a);
}

// Fails the benchmark when it built (or read) nothing.
void report_built(benchmark::State &state, double boxes, double cords) {
  state.counters["boxes"] = boxes;
  state.counters["cords"] = cords;
  if (boxes <= 0 || cords <= 0) state.SkipWithError("no boxes or no cords were made");
}

void BM_ReadDocumentJson(benchmark::State &state) {
  start();
  const std::string &text = document();
  double boxes = 0, cords = 0;
  for (auto _ : state) {
    t_dictionary *d = parse(text);
    benchmark::DoNotOptimize(d);
    // Counting is not timed, but freeing the dictionary after the clock resumes is.
    state.PauseTiming();
    count_entries(d, &boxes, &cords);
    state.ResumeTiming();
    object_free(d);
  }
  state.counters["bytes"] = (double)text.size();
  report_built(state, boxes, cords);
}
BENCHMARK(BM_ReadDocumentJson)->Unit(benchmark::kMillisecond);

void BM_BuildPatcherFromDictionary(benchmark::State &state) {
  start();
  // Parsed once and used for every pass, so only the building is timed. It is freed after the
  // loop.
  t_dictionary *d = parse(document());
  double boxes = 0, cords = 0;
  for (auto _ : state) {
    t_atom a;
    atom_setobj(&a, d);
    t_jpatcher *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    state.PauseTiming();
    boxes = p ? (double)jpatcher_getcount(p) : 0;
    cords = p ? (double)linklist_getsize(p->p_lines) : 0;
    // The queue is emptied before the patcher is freed, so that no entry for its boxes is left for
    // the next pass. This clean-up is not timed.
    loadbang_clearqueue();
    object_free(p);
    state.ResumeTiming();
  }
  object_free(d);
  report_built(state, boxes, cords);
}
BENCHMARK(BM_BuildPatcherFromDictionary)->Unit(benchmark::kMillisecond);

void BM_TextToLoadbangDone(benchmark::State &state) {
  start();
  const std::string &text = document();
  double boxes = 0, cords = 0;
  for (auto _ : state) {
    s_loadbangs = 0;
    // Covers parsing, building and load-bangs in one call; the counter is read as soon as it
    // returns.
    t_jpatcher *p = (t_jpatcher *)lowload_jpatcher_frombuffer(text.c_str(), (t_qor_int)text.size());
    state.PauseTiming();
    state.counters["loadbangs"] = (double)s_loadbangs;
    // Overwritten in every pass, so the report describes the last one, and a null patcher there
    // counts as zero.
    boxes = p ? (double)jpatcher_getcount(p) : 0;
    cords = p ? (double)linklist_getsize(p->p_lines) : 0;
    object_free(p);
    state.ResumeTiming();
  }
  report_built(state, boxes, cords);
  // Boxes and cords alone do not show that the load-bangs ran, so their count in the last pass is
  // checked as well.
  if (state.counters["loadbangs"] <= 0) state.SkipWithError("no load-bang reached the boxes");
}
BENCHMARK(BM_TextToLoadbangDone)->Unit(benchmark::kMillisecond);

}  // namespace
