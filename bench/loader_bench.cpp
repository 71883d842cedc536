// Creating objects from box text through the built-in object table and the
// loader, and loading a patcher file that uses one abstraction 100 times
// (the abstraction is read and parsed once per load: counter "parses").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/objects/atom_text.h"
#include "internals/builtin_table.h"
#include "core/objects/class.h"
#include "core/files/filetype.h"
#include "core/objects/loader.h"
#include "core/files/locatefile.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "tests/core/loader_standin.h"

#include "bench_check.h"

namespace {

// Times making objects from box texts and loading a patcher with 100 uses of one abstraction.
// start() does the setup once: kernel, built-in table, file formats, the small counter class and
// the patcher class used for loading. make_from_texts parses its texts beforehand and then sends
// them in turn to g_qor_qnewobj, so parsing is not timed. The patcher benchmark writes two files
// to a temporary folder, loads the main one in each iteration and takes its counts from
// loader_test::g_record.
struct counter_object {
  t_object ob;
  t_qor_int value;
};
// Set by start() before the class is registered; counter_new allocates from it.
t_class *s_counter = nullptr;

// Without arguments the value is 0. A failed allocation is passed on as null, which
// make_from_texts leaves out of its count.
void *counter_new(t_symbol *, long argc, t_atom *argv) {
  counter_object *x = (counter_object *)object_alloc(s_counter);
  if (x) x->value = argc > 0 ? atom_getlong(argv) : 0;
  return x;
}

void start() {
  static bool started = false;
  if (started) return;
  // Set before the work, so later benchmarks skip it and the class is not registered twice.
  started = true;
  obex_kernel_startup();
  builtin_table_bind();
  fileformat_init();
  // A_GIMME hands the constructor a symbol, a count and an atom array, which is the form
  // counter_new has.
  s_counter = class_new("bench_counter", loader_test::M(counter_new), nullptr, sizeof(counter_object), nullptr,
                        A_GIMME, 0);
  class_register(gensym("box"), s_counter);
  loader_test::stand_patcher_class().install();
}

// Makes one object per text and frees them; texts name built-in rows and a
// registered box class reached through the loader.
void make_from_texts(benchmark::State &state, const std::vector<std::string> &texts) {
  start();
  std::vector<std::vector<t_atom>> parsed;
  for (const std::string &t : texts) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, t.c_str());
    // Copies the atoms into a vector, so the array that atom_setparse allocated can be freed on
    // the next line.
    parsed.emplace_back(av, av + ac);
    sysmem_freeptr(av);
  }
  std::vector<t_object *> made(10000);
  double objects = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < made.size(); i++) {
      // Goes round the texts: with five of them object 7 uses text 7 % 5 = 2, and each text makes
      // 2,000 objects.
      std::vector<t_atom> &a = parsed[i % parsed.size()];
      // The first atom names the object and goes as the message, the rest are its arguments: "int
      // 4" sends int with one atom. "abs" has a count of 0, and the pointer past its end is then
      // not to be read. A text must hold at least one atom.
      made[i] = (t_object *)typedmess(&g_qor_qnewobj, a[0].a_w.w_sym, (t_qor_int)a.size() - 1, a.data() + 1);
    }
    // Objects are freed after all 10,000 have been made, so they are alive together. A null is
    // skipped, which makes a failed creation show in the count.
    for (t_object *x : made)
      if (x) {
        objects++;
        object_free(x);
      }
  }
  bench_check::done(state, "objects", objects);
  state.SetItemsProcessed(state.iterations() * (int64_t)made.size());
}

void BM_TenThousandObjectsFromBuiltinRows(benchmark::State &state) {
  make_from_texts(state, {"+ 1", "int 4", "* 2.5", "== 3", "abs"});
}
BENCHMARK(BM_TenThousandObjectsFromBuiltinRows)->Unit(benchmark::kMillisecond);

void BM_TenThousandObjectsThroughNewload(benchmark::State &state) {
  // The names differ in letter case, so half of the lookups use a spelling other than the
  // registered one.
  make_from_texts(state, {"bench_counter 1", "Bench_Counter 2"});
}
BENCHMARK(BM_TenThousandObjectsThroughNewload)->Unit(benchmark::kMillisecond);

void BM_PatcherWithHundredAbstractionInstances(benchmark::State &state) {
  start();
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/qor-loader-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // Resolves symbolic links, so the folder is known by its real path from here on.
  const std::string root = std::filesystem::canonical(tmpl).string();
  std::string boxes;
  for (int i = 0; i < 100; i++)
    boxes += std::string(i ? "," : "") + "{\"box\":{\"qorclass\":\"newobj\",\"text\":\"bench_abs " +
             std::to_string(i) + "\"}}";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before it is loaded.
  std::ofstream(root + "/bench_main.qorpat") << "{\"patcher\":{\"boxes\":[" << boxes << "]}}";
  std::ofstream(root + "/bench_abs.qorpat")
      << "{\"patcher\":{\"boxes\":[{\"box\":{\"text\":\"+ #1\"}},{\"box\":{\"text\":\"int #1\"}}]}}";
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname(root.c_str(), &folder, file, sizeof file);
  // The boxes name the abstraction without a folder, so the temporary folder is made the default
  // path for finding it.
  path_setdefault(folder, 0);

  double parses = 0;
  for (auto _ : state) {
    // Emptied before each load, so the counts below belong to the last load alone.
    loader_test::g_record = loader_test::record{};
    t_object *p = (t_object *)fileload("bench_main.qorpat", folder);
    if (!p) {
      state.SkipWithError("patcher did not load");
      // Leaves the loop but not the function, so the temporary folder is still removed at the end.
      break;
    }
    parses = loader_test::g_record.parses["bench_abs.qorpat"];
    object_free(p);
  }
  state.counters["parses"] = parses;
  // The main patcher is taken off: 101 recorded objects mean 100 instances.
  bench_check::each(state, "instances", (double)loader_test::g_record.made.size() - 1);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PatcherWithHundredAbstractionInstances)->Unit(benchmark::kMillisecond);

}  // namespace
