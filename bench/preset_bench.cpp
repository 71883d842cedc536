// Recalling one preset of 100 entries: a preset box whose outlet 0 reaches
// 100 pack objects, each stored with a list of two numbers (target: under
// 50 microseconds a recall). Also the store of the same preset.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "internals/builtin_table.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "internals/preset.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"

#include "bench_check.h"

namespace {

// Writes the patcher as JSON text, parses it and makes the patcher from the result. The caller
// owns the patcher. The box list already starts with the preset, so each pack adds a leading
// comma; the line list starts empty, so its first entry has none.
t_jpatcher *make_patcher(int packs) {
  std::string boxes = "{\"box\":{\"qorclass\":\"preset\",\"id\":\"pre\",\"patching_rect\":[0,0,100,40]}}", lines;
  for (int i = 0; i < packs; i++) {
    const std::string id = "p" + std::to_string(i);
    boxes += ",{\"box\":{\"qorclass\":\"newobj\",\"id\":\"" + id +
             "\",\"text\":\"pack 0 0\",\"patching_rect\":[10,60,60,22]}}";
    lines += std::string(i ? "," : "") + "{\"patchline\":{\"source\":[\"pre\",0],\"destination\":[\"" + id + "\",0]}}";
  }
  const std::string json = "{\"patcher\":{\"boxes\":[" + boxes + "],\"lines\":[" + lines + "]}}";
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  // Gives the result a defined null before the parser runs.
  atom_setobj(&result, nullptr);
  jsonreader_parse_len(r, json.c_str(), (t_qor_int)json.size(), &result);
  object_free(r);
  t_atom a;
  atom_setobj(&a, atom_getobj(&result));
  t_jpatcher *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  // The parsed tree is freed only after the patcher has been made from it.
  object_free(atom_getobj(&result));
  return p;
}

struct fixture {
  t_jpatcher *p;
  t_jpreset *x;
  fixture() {
    obex_kernel_startup();
    jpatcher_api_init();
    // Must come before make_patcher, which needs "pack" to be known.
    builtin_table_bind();  // "pack" from the built-in object table
    p = make_patcher(100);
    x = (t_jpreset *)jpatcher_getboxfromid(&p->p_ob, gensym("pre"));
    jpreset_store(x, 1);
    t_qor_int n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(jpreset_getslot(x, 1)->p_data, &n, &av);
    // Stops the run if a pack or cord is missing, since a smaller preset would give times that
    // look too good.
    if (n != 600) abort();  // 100 entries of six atoms
  }
  // x is a box inside the patcher, so it gets no free of its own.
  ~fixture() { object_free(p); }
  // The entries slot 1 holds, six atoms each.
  double entries() {
    // Looks the slot up again each time, as a store may have replaced its data.
    t_qor_int n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(jpreset_getslot(x, 1)->p_data, &n, &av);
    return (double)n / 6;
  }
};

void BM_Recall100Entries(benchmark::State &state) {
  fixture f;
  for (auto _ : state) jpreset_execute(f.x, 1);
  bench_check::each(state, "entries", f.entries());
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Recall100Entries)->Unit(benchmark::kMicrosecond);

void BM_Store100Entries(benchmark::State &state) {
  fixture f;
  // Overwrites slot 1 on each pass, so the preset stays at 100 entries.
  for (auto _ : state) jpreset_store(f.x, 1);
  bench_check::each(state, "entries", f.entries());
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Store100Entries)->Unit(benchmark::kMicrosecond);

}  // namespace
