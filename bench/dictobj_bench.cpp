// The atom text form of a dictionary of 10,000 keys (each holding two
// numbers and a symbol, every tenth a nested dictionary): to atoms, against
// the JSON writer on the same dictionary, and the text form through JSON back
// to a dictionary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "internals/dictobj.h"

#include "bench_check.h"

namespace {

// Of these keys 1,000 hold a nested dictionary and 9,000 a list of three atoms. The four
// benchmarks share one dictionary and one text made from it, each built on first use and kept for
// the whole run, so no benchmark may change or free them.
constexpr int k_keys = 10000;

t_dictionary *sample() {
  // The static initializer runs this lambda once. The kernel and both JSON classes are started
  // inside it, so a benchmark that calls sample() or sample_text() first needs no set-up of its
  // own.
  static t_dictionary *d = [] {
    obex_kernel_startup();
    jsonreader_initclass();
    jsonwriter_initclass();
    t_dictionary *x = dictionary_new();
    // The longest key, "key9999", takes 8 bytes with its terminator.
    char key[32];
    for (int i = 0; i < k_keys; i++) {
      snprintf(key, sizeof key, "key%d", i);
      // key20 gets the dictionary n 20, s inner, while key7 gets the list 7 3.5 word.
      if (i % 10 == 0) {
        t_dictionary *inner = dictionary_new();
        dictionary_appendlong(inner, gensym("n"), i);
        dictionary_appendsym(inner, gensym("s"), gensym("inner"));
        // The inner dictionary is not freed here, as it lives on as the value of this key in x.
        dictionary_appenddictionary(x, gensym(key), (t_object *)inner);
        continue;
      }
      t_atom av[3];
      atom_setlong(&av[0], i);
      atom_setfloat(&av[1], i * 0.5);
      atom_setsym(&av[2], gensym("word"));
      dictionary_appendatoms(x, gensym(key), 3, av);
    }
    return x;
  }();
  return d;
}

void BM_DictionaryToAtoms(benchmark::State &state) {
  t_dictionary *d = sample();
  double atoms = 0;
  for (auto _ : state) {
    t_qor_int ac = 0;
    // Both outputs are reset in every pass, so no pass sees the freed array of the one before. The
    // free below is timed with the conversion.
    t_atom *av = nullptr;
    dictobj_dictionarytoatoms(d, &ac, &av);
    benchmark::DoNotOptimize(av);
    atoms += (double)ac;
    sysmem_freeptr(av);
  }
  bench_check::done(state, "atoms", atoms);
}
BENCHMARK(BM_DictionaryToAtoms)->Unit(benchmark::kMillisecond);

void BM_JsonWriterSameDictionary(benchmark::State &state) {
  t_dictionary *d = sample();
  double bytes = 0;
  for (auto _ : state) {
    // A fresh writer is made for each pass, so its creation and release are part of the time.
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    benchmark::DoNotOptimize(h);
    if (h) bytes += (double)sysmem_handlesize(h);
    object_free(w);
  }
  bench_check::done(state, "bytes", bytes);
}
BENCHMARK(BM_JsonWriterSameDictionary)->Unit(benchmark::kMillisecond);

// The text form of the sample; with DICTOBJ_BENCH_JSON set, its JSON is saved
// there so that other readers can be timed on it.
const std::string &sample_text() {
  // Callers fetch the text ahead of their timing loop, which keeps this conversion out of their
  // figures.
  static std::string text = [] {
    t_qor_int ac = 0, size = 0;
    t_atom *av = nullptr;
    char *s = nullptr;
    dictobj_dictionarytoatoms(sample(), &ac, &av);
    atom_gettext(ac, av, &size, &s, 0);
    // Copied before the buffer that atom_gettext handed back is freed.
    std::string t = s;
    sysmem_freeptr(s);
    sysmem_freeptr(av);
    // As part of the one-time initializer, the file is written at most once in a run and outside
    // any timed loop.
    if (const char *path = getenv("DICTOBJ_BENCH_JSON")) {
      t_qor_int n = 0;
      char *json = nullptr;
      dictobj_jsonfromstring(&n, &json, t.c_str());
      if (FILE *f = fopen(path, "w")) {
        fwrite(json, 1, (size_t)n, f);
        fclose(f);
      }
      sysmem_freeptr(json);
    }
    return t;
  }();
  return text;
}

void BM_TextToJsonToDictionary(benchmark::State &state) {
  const std::string &text = sample_text();
  double entries = 0;
  for (auto _ : state) {
    t_dictionary *d = nullptr;
    dictobj_dictionaryfromstring(&d, text.c_str(), 0, nullptr);
    benchmark::DoNotOptimize(d);
    // Counts top-level entries, a nested dictionary being one. The total over all passes goes to
    // the report.
    if (d) entries += (double)dictionary_getentrycount(d);
    object_free(d);
  }
  bench_check::done(state, "entries", entries);
}
BENCHMARK(BM_TextToJsonToDictionary)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Starts from the same text as BM_TextToJsonToDictionary but stops at the JSON, so the gap between
// the two is roughly the cost of reading that JSON into a dictionary.
void BM_TextToJson(benchmark::State &state) {
  const std::string &text = sample_text();
  double bytes = 0;
  for (auto _ : state) {
    t_qor_int n = 0;
    char *json = nullptr;
    dictobj_jsonfromstring(&n, &json, text.c_str());
    benchmark::DoNotOptimize(json);
    bytes += (double)n;
    sysmem_freeptr(json);
  }
  bench_check::done(state, "bytes", bytes);
}
BENCHMARK(BM_TextToJson)->Unit(benchmark::kMillisecond);

}  // namespace
