// Writing a patcher of 5,000 boxes and 10,000 cords to its dictionary and on
// to JSON text (and that dictionary to text alone), one replace of a connected box in it, and the dependency
// cache of 5,000 boxes held by objects of 50 external classes.
// With PATCHER_WRITE_BENCH_FILE set, the written text is also saved there
// (for patcher_write_vs_python.sh).
#include <benchmark/benchmark.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "internals/loadbang.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_write.h"

#include "bench_check.h"

namespace {

constexpr int k_boxes = 5000;
constexpr int k_classes = 50;

// A box holding an object with two inlets and two outlets; "bench_kind" k
// (0 to 49) picks the held object's class "bench_ext_k", else "bench_core".
struct core {
  t_object ob;
  struct hashtab *obex;
};
struct node {
  t_jbox b;
  core *held;
};

void *node_new(t_symbol *s, long argc, t_atom *argv) {
  node *x = (node *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  t_dictionary *d = argc >= 2 && argv[1].a_type == A_OBJ ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  t_qor_int kind = -1;
  if (d) dictionary_getlong(d, gensym("bench_kind"), &kind);
  char cls[32] = "bench_core";
  if (kind >= 0) snprintf(cls, sizeof cls, "bench_ext_%ld", (long)kind);
  core *o = (core *)object_alloc(class_findbyname(gensym("nobox"), gensym(cls)));
  object_obex_storeflags(&o->ob, gensym("#B"), &x->b.b_ob, QOR_HOLD_REF);
  x->held = o;
  x->b.b_firstin = &o->ob;
  outlet_new(o, nullptr);
  outlet_new(o, nullptr);
  inlet_new(o, nullptr);
  jbox_ready(&x->b);
  return x;
}

void node_free(node *x) {
  jbox_free(&x->b);
  object_free(x->held);
}

t_class *core_class(const char *name) {
  t_class *k = class_new(name, nullptr, nullptr, sizeof(core), nullptr, 0);
  class_obexoffset_set(k, (t_qor_int)offsetof(core, obex));
  class_register(gensym("nobox"), k);
  return k;
}

void start() {
  static bool done = false;
  if (done) return;
  done = true;
  obex_kernel_startup();
  jpatcher_api_init();
  jpatchline_initclass();
  core_class("bench_core");
  // The external classes look loaded from bundles "benchext%d" in /tmp.
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname("/tmp", &folder, file, sizeof file);
  for (int i = 0; i < k_classes; i++) {
    char name[32], bundle[32];
    snprintf(name, sizeof name, "bench_ext_%d", i);
    snprintf(bundle, sizeof bundle, "benchext%d", i);
    t_class *k = core_class(name);
    k->c_filename = gensym(bundle);
    class_setpath(k, folder);
  }
  t_class *c = class_new("bench_node", QOR_METHOD(node_new), QOR_METHOD(node_free), sizeof(node), nullptr,
                         A_GIMME, 0);
  jbox_initclass(c, 0);
  class_register(gensym("box"), c);
}

// Box i feeds box i+1 (outlet 0 to inlet 0) and box i+2 (outlet 1 to inlet 1);
// with externals, box i holds an object of external class i mod 50.
std::string document(bool externals) {
  std::string s = "{\"patcher\":{\"fileversion\":1,\"rect\":[0,0,1200,800],\"boxes\":[";
  for (int i = 0; i < k_boxes; i++) {
    if (i) s += ",";
    s += "{\"box\":{\"qorclass\":\"bench_node\",\"id\":\"obj-" + std::to_string(i + 1) + "\",\"patching_rect\":[" +
         std::to_string((i % 50) * 24) + "," + std::to_string((i / 50) * 30) +
         ",20,20],\"numinlets\":2,\"numoutlets\":2" +
         (externals ? ",\"bench_kind\":" + std::to_string(i % k_classes) : std::string()) + "}}";
  }
  s += "],\"lines\":[";
  for (int a = 1; a <= k_boxes; a++) {
    if (a > 1) s += ",";
    s += "{\"patchline\":{\"source\":[\"obj-" + std::to_string(a) + "\",0],\"destination\":[\"obj-" +
         std::to_string(a % k_boxes + 1) + "\",0]}},";
    s += "{\"patchline\":{\"source\":[\"obj-" + std::to_string(a) + "\",1],\"destination\":[\"obj-" +
         std::to_string((a + 1) % k_boxes + 1) + "\",1]}}";
  }
  return s + "]}}";
}

t_jpatcher *make_patcher(bool externals) {
  start();
  const std::string text = document(externals);
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  auto *d = (t_dictionary *)atom_getobj(&result);
  t_atom a;
  atom_setobj(&a, d);
  auto *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  object_free(d);
  loadbang_clearqueue();
  return p;
}

// A dictionary's JSON text; the text's length.
size_t dictionary_text(t_dictionary *d, const char *save) {
  t_jsonwriter *w = jsonwriter_new();
  t_handle text = nullptr;
  jsonwriter_writedictionary(w, d);
  jsonwriter_getoutput(w, &text);
  const size_t size = text ? (size_t)sysmem_handlesize(text) : 0;
  if (save && text) {
    if (FILE *f = fopen(save, "wb")) {
      fwrite(*text, 1, strnlen(*text, size), f);
      fclose(f);
    }
  }
  object_free(w);
  return size;
}

// The patcher's dictionary and its JSON text; the text's length.
size_t write_text(t_jpatcher *p, const char *save) {
  t_dictionary *d = dictionary_new();
  jpatcher_appendtodictionary(p, d);
  const size_t size = dictionary_text(d, save);
  object_free(d);
  return size;
}

void BM_WritePatcherToJsonText(benchmark::State &state) {
  t_jpatcher *p = make_patcher(false);
  size_t bytes = write_text(p, getenv("PATCHER_WRITE_BENCH_FILE"));
  double written = 0;
  for (auto _ : state) {
    size_t n = write_text(p, nullptr);
    benchmark::DoNotOptimize(n);
    written += (double)n;
  }
  bench_check::done(state, "bytes_written", written);
  state.counters["boxes"] = (double)jpatcher_getcount(p);
  state.counters["cords"] = (double)(p->p_lines ? linklist_getsize(p->p_lines) : 0);
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  object_free(p);
}
BENCHMARK(BM_WritePatcherToJsonText)->Unit(benchmark::kMillisecond);

// The writer alone: the patcher's dictionary, made once, to JSON text (the
// part that Python's json.dumps of the same document does).
void BM_WritePatcherDictionaryToJsonText(benchmark::State &state) {
  t_jpatcher *p = make_patcher(false);
  t_dictionary *d = dictionary_new();
  jpatcher_appendtodictionary(p, d);
  const size_t bytes = dictionary_text(d, nullptr);
  double written = 0;
  for (auto _ : state) {
    size_t n = dictionary_text(d, nullptr);
    benchmark::DoNotOptimize(n);
    written += (double)n;
  }
  bench_check::done(state, "bytes_written", written);
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  object_free(d);
  object_free(p);
}
BENCHMARK(BM_WritePatcherDictionaryToJsonText)->Unit(benchmark::kMillisecond);

void BM_WritePatcherToDictionary(benchmark::State &state) {
  t_jpatcher *p = make_patcher(false);
  double entries = 0;
  for (auto _ : state) {
    t_dictionary *d = dictionary_new();
    jpatcher_appendtodictionary(p, d);
    entries += (double)dictionary_getentrycount(d);
    object_free(d);
  }
  object_free(p);
  bench_check::done(state, "entries", entries);
}
BENCHMARK(BM_WritePatcherToDictionary)->Unit(benchmark::kMillisecond);

// Replaces obj-2500, with its four cords, by a new box of the same class.
void BM_ReplaceOneBox(benchmark::State &state) {
  t_jpatcher *p = make_patcher(false);
  t_dictionary *rd = dictionary_new();
  t_dictionary *wrapper = dictionary_new();
  t_dictionary *entry = dictionary_new();
  dictionary_appendsym(entry, gensym("qorclass"), gensym("bench_node"));
  t_atom rect[4];
  for (int i = 0; i < 4; i++) atom_setfloat(&rect[i], i < 2 ? 0 : 20);
  dictionary_appendatoms(entry, gensym("patching_rect"), 4, rect);
  dictionary_appenddictionary(wrapper, gensym("box"), (t_object *)entry);
  t_atom box;
  atom_setobj(&box, wrapper);
  dictionary_appendatoms(rd, gensym("boxes"), 1, &box);
  t_atom args[3];
  atom_setobj(&args[0], rd);
  atom_setlong(&args[1], 0);
  atom_setsym(&args[2], gensym("obj-2500"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(jpatcher_replace(p, gensym("replace"), 3, args));
    // The replaced box is freed on the next main-thread pass.
    state.PauseTiming();
    qor_tick();
    state.ResumeTiming();
  }
  bench_check::each(state, "cords", (double)(p->p_lines ? linklist_getsize(p->p_lines) : 0));
  bench_check::each(state, "boxes", (double)jpatcher_getcount(p));
  object_free(rd);
  object_free(p);
}
BENCHMARK(BM_ReplaceOneBox)->Unit(benchmark::kMicrosecond);

// "dependency_cache" of 5,000 boxes held by objects of 50 external classes:
// one "%s.qvo" entry per class.
void BM_DependencyCacheOfExternals(benchmark::State &state) {
  t_jpatcher *p = make_patcher(true);
  t_qor_int entries = 0;
  for (auto _ : state) {
    t_dictionary *d = dictionary_new();
    jpatcher_doappenddependencycachetodictionary(p, d, 1);
    t_qor_int n = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("dependency_cache"), &n, &av);
    entries = n;
    object_free(d);
  }
  bench_check::each(state, "entries", (double)entries);
  object_free(p);
}
BENCHMARK(BM_DependencyCacheOfExternals)->Unit(benchmark::kMillisecond);

}  // namespace
